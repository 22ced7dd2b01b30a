"""What the baseline collectors share, so that they differ only in how they fetch: the site's
addresses, the patterns that read its pages, the command line and the closing line.

Pages are GBK, as the static copy of bench/net serves them; a member is a home page link and a
nickname, and has an ID when the home page shows one.
"""
import html
import re
import ssl
import sys
import urllib.parse

PAGE_COUNT = re.compile(r'tbui_total_page">共(\d+)页<')
MEMBER = re.compile(r'<a href="(/home/main\?un=[^"]*)" class="user_name" title="([^"]*)"')
USER_ID = re.compile(r'href="/im/pcmsg\?from=(.*?)"')


def arguments(doc):
    """SITE FORUM [IN_FLIGHT [CAFILE]] from the command line, or exit with the usage line."""
    if len(sys.argv) not in (3, 4, 5):
        sys.exit(doc.strip().splitlines()[-1])
    site, forum, in_flight, cafile = sys.argv[1:] + [16, None][len(sys.argv) - 3 :]
    tls = ssl.create_default_context(cafile=cafile) if cafile else None
    return site, forum, int(in_flight), tls


def page_url(site, forum, page):
    word = urllib.parse.quote(forum.encode("gbk"), safe="")
    return f"{site}/bawu2/platform/listMemberInfo?word={word}&pn={page}"


def decode(body):
    return body.decode("gbk", errors="replace")


def page_count(page):
    return int(PAGE_COUNT.search(page).group(1))


def members(site, page):
    """(home page URL, nickname) of each member the page lists."""
    found = MEMBER.findall(page)
    return [(site + html.unescape(link), html.unescape(nick)) for link, nick in found]


def user_id(home):
    found = USER_ID.search(home)
    return found.group(1) if found else None


def report(pages, listed, ids):
    """Prints the closing line; the exit status: 0 when every member has an ID."""
    found = [one for one in ids if one is not None]
    print(f"requests {pages + len(listed)} members {len(listed)} ids {len(found)}")
    return 0 if listed and len(found) == len(listed) else 1
