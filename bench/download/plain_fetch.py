#!/usr/bin/env python3
"""The plain fetch kestix-xafs search is measured against: N archives of a
kestix-repo bench collection (bench-0001 ... bench-N) fetched with Python's
http.client, C downloads at a time (one thread and one kept-alive connection
per download slot), every body read in full.

    plain_fetch.py BASE_URL N C

Exits 1 when any download fails or brings an empty body.
"""
import http.client
import queue
import sys
import threading
import urllib.parse


def fetch(host, port, paths, failures):
    connection = http.client.HTTPConnection(host, port)
    while True:
        try:
            path = paths.get_nowait()
        except queue.Empty:
            break
        connection.request("GET", path)
        reply = connection.getresponse()
        body = reply.read()
        if reply.status != 200 or not body:
            failures.append(path)
    connection.close()


def main():
    base, count, slots = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    url = urllib.parse.urlsplit(base)
    paths = queue.Queue()
    for i in range(1, count + 1):
        paths.put("/download_all/bench-%04d.zip" % i)
    failures = []
    threads = [threading.Thread(target=fetch, args=(url.hostname, url.port, paths, failures)) for _ in range(slots)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
