#!/usr/bin/env python3
"""A plain collector to measure ours against: one forum's member pages, then every member's home
page for the user ID, on a pool of threads with the standard library alone (so no kept
connections). Prints "requests N members M ids K"; exits 1 unless every member has an ID.

Usage: plain_collector.py SITE FORUM [WORKERS]
"""
import html
import re
import sys
import urllib.parse
import urllib.request
from concurrent.futures import ThreadPoolExecutor

PAGE_COUNT = re.compile(r'tbui_total_page">共(\d+)页<')
HOME_LINK = re.compile(r'<a href="(/home/main\?un=[^"]*)" class="user_name"')
USER_ID = re.compile(r'href="/im/pcmsg\?from=(.*?)"')


def fetch(url):
    with urllib.request.urlopen(url, timeout=30) as response:
        return response.read().decode("gbk", errors="replace")


def main(site, forum, workers=16):
    word = urllib.parse.quote(forum.encode("gbk"), safe="")
    page_url = f"{site}/bawu2/platform/listMemberInfo?word={word}&pn={{}}".format
    first = fetch(page_url(1))
    page_count = int(PAGE_COUNT.search(first).group(1))
    with ThreadPoolExecutor(int(workers)) as pool:
        pages = [first, *pool.map(fetch, map(page_url, range(2, page_count + 1)))]
        links = [link for page in pages for link in HOME_LINK.findall(page)]
        homes = pool.map(fetch, (site + html.unescape(link) for link in links))
        ids = [found.group(1) for found in map(USER_ID.search, homes) if found]
    print(f"requests {page_count + len(links)} members {len(links)} ids {len(ids)}")
    return 0 if links and len(ids) == len(links) else 1


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip().splitlines()[-1])
    sys.exit(main(*sys.argv[1:]))
