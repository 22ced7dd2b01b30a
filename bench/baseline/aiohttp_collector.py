#!/usr/bin/env python3
"""The collector a Python programmer who knows the field would write, to measure ours against:
one aiohttp session keeping its connections, at most IN_FLIGHT requests at once, and each
member page's home pages asked for as soon as the page is read, while other pages still come.
Prints "requests N members M ids K"; exits 1 unless every member has an ID.

Usage: aiohttp_collector.py SITE FORUM [IN_FLIGHT [CAFILE]]
"""
import asyncio
import sys

import aiohttp

import forum_site


async def collect(site, forum, in_flight, tls):
    gate = asyncio.Semaphore(in_flight)
    # As many kept connections as requests in flight: none waits for another's connection.
    connector = aiohttp.TCPConnector(limit=in_flight, ssl=tls)
    async with aiohttp.ClientSession(connector=connector) as session:

        async def fetch(url):
            async with gate, session.get(url) as response:
                response.raise_for_status()
                # The pages declare GBK only inside; aiohttp would guess the charset by scanning.
                return forum_site.decode(await response.read())

        async def look_up(member):
            return forum_site.user_id(await fetch(member[0]))

        async def read(page):
            listed = forum_site.members(site, page)
            return listed, await asyncio.gather(*map(look_up, listed))

        async def fetch_and_read(number):
            return await read(await fetch(forum_site.page_url(site, forum, number)))

        first = await fetch(forum_site.page_url(site, forum, 1))
        count = forum_site.page_count(first)
        pages = await asyncio.gather(read(first), *map(fetch_and_read, range(2, count + 1)))
    listed = [member for members, _ in pages for member in members]
    ids = [one for _, found in pages for one in found]
    return forum_site.report(count, listed, ids)


if __name__ == "__main__":
    sys.exit(asyncio.run(collect(*forum_site.arguments(__doc__))))
