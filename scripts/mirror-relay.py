#!/usr/bin/python3
"""Carries TCP connections and DNS queries across network namespaces through
Unix sockets, which the file system shares where the network does not:
    mirror-relay.py unix PATH HOST PORT      PATH's connections to HOST:PORT
    mirror-relay.py tcp ADDR PORT PATH       ADDR:PORT's connections to PATH
    mirror-relay.py unix-dns PATH SERVER     queries sent to PATH, to SERVER:53
    mirror-relay.py dns ADDR PATH            ADDR:53's queries (UDP) to PATH
scripts/release.sh runs the outer ends beside a clean root and the inner ones
in the root's own network namespace, so that apt and mmdebstrap there reach
the package mirror and nothing else."""

import os
import socket
import struct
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


def send_message(sock, data):
    sock.sendall(struct.pack("!H", len(data)) + data)


def receive_message(sock):
    def exactly(count):
        data = b""
        while len(data) < count:
            chunk = sock.recv(count - len(data))
            if not chunk:
                raise OSError("connection closed")
            data += chunk
        return data

    return exactly(struct.unpack("!H", exactly(2))[0])


def resolve(connection, server):
    """One query from the namespace, asked of the machine's name server."""
    with connection, socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as udp:
        try:
            udp.settimeout(10)
            udp.sendto(receive_message(connection), (server, 53))
            send_message(connection, udp.recv(65535))
        except OSError:
            pass


def forward_query(listener, query, client, path):
    try:
        with socket.socket(socket.AF_UNIX) as upstream:
            upstream.settimeout(15)
            upstream.connect(path)
            send_message(upstream, query)
            listener.sendto(receive_message(upstream), client)
    except OSError:
        pass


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
    elif mode == "unix-dns":
        path, server = args
        if os.path.exists(path):
            os.unlink(path)
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(path)
        listener.listen(64)
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=resolve, args=(connection, server), daemon=True).start()
    elif mode == "dns":
        address, path = args
        listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        listener.bind((address, 53))
        while True:
            query, client = listener.recvfrom(65535)
            threading.Thread(target=forward_query, args=(listener, query, client, path),
                             daemon=True).start()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(*sys.argv[1:])
