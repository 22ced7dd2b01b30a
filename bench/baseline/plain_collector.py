#!/usr/bin/env python3
"""A plain collector to measure ours against: one forum's member pages, then every member's home
page for the user ID, on a pool of threads with the standard library alone (so no kept
connections). Prints "requests N members M ids K"; exits 1 unless every member has an ID.

Usage: plain_collector.py SITE FORUM [IN_FLIGHT [CAFILE]]
"""
import sys
import urllib.request
from concurrent.futures import ThreadPoolExecutor

import forum_site


def main(site, forum, in_flight, tls):
    def fetch(url):
        with urllib.request.urlopen(url, timeout=30, context=tls) as response:
            return forum_site.decode(response.read())

    first = fetch(forum_site.page_url(site, forum, 1))
    count = forum_site.page_count(first)
    with ThreadPoolExecutor(in_flight) as pool:
        rest = (forum_site.page_url(site, forum, page) for page in range(2, count + 1))
        pages = [first, *pool.map(fetch, rest)]
        listed = [member for page in pages for member in forum_site.members(site, page)]
        ids = pool.map(lambda member: forum_site.user_id(fetch(member[0])), listed)
        return forum_site.report(count, listed, list(ids))


if __name__ == "__main__":
    sys.exit(main(*forum_site.arguments(__doc__)))
