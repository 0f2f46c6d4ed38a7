#!/usr/bin/python3
"""Carries TCP connections across network namespaces through a Unix socket,
which the file system shares where the network does not:
    mirror-relay.py unix PATH HOST PORT    PATH's connections to HOST:PORT
    mirror-relay.py tcp ADDR PORT PATH     ADDR:PORT's connections to PATH
scripts/release.sh runs the first beside a clean root and the second in the
root's own network namespace, so that apt there reaches the package mirror
and nothing else."""

import os
import socket
import sys
import threading


def pipe(source, sink):
    try:
        while data := source.recv(65536):
            sink.sendall(data)
    except OSError:
        pass
    finally:
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def serve(listener, connect):
    listener.listen(64)
    while True:
        client, _ = listener.accept()
        try:
            upstream = connect()
        except OSError:
            client.close()
            continue
        for source, sink in ((client, upstream), (upstream, client)):
            threading.Thread(target=pipe, args=(source, sink), daemon=True).start()


def main(mode, *args):
    if mode == "unix":
        path, host, port = args
        if os.path.exists(path):
            os.unlink(path)
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        serve(listener, lambda: socket.create_connection((host, int(port))))
    elif mode == "tcp":
        address, port, path = args
        listener = socket.socket(socket.AF_INET)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind((address, int(port)))

        def connect():
            upstream = socket.socket(socket.AF_UNIX)
            upstream.connect(path)
            return upstream

        serve(listener, connect)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(*sys.argv[1:])
