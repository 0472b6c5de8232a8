#!/usr/bin/python3
"""A small SOCKS proxy on loopback (SOCKS4, SOCKS4A and SOCKS5 CONNECT,
SOCKS5 with user/password, RFC 1928 and 1929), the test peer of an FTP
client's proxy set-up.

    socks.py [--user U --password-file F] --port 0 --port-file F --log F

Announces its port as serve.py does ("READY <port>"). The log gets one line
per tunnel: "CONNECT <version> <host>:<port>", or "REFUSED <why>".
"""

import argparse
import asyncio
import os
import socket
import struct
import sys


class Proxy:
    def __init__(self, user, password, log_path):
        self.user = user
        self.password = password
        self.log_file = open(log_path, "a", encoding="utf-8") if log_path else None

    def log(self, text):
        if self.log_file:
            self.log_file.write(text + "\n")
            self.log_file.flush()

    async def handle(self, reader, writer):
        try:
            version = (await reader.readexactly(1))[0]
            if version == 5:
                target = await self.socks5(reader, writer)
            elif version == 4:
                target = await self.socks4(reader, writer)
            else:
                target = None
                self.log("REFUSED version %d" % version)
            if target:
                await self.pipe(reader, writer, target)
        except (asyncio.IncompleteReadError, ConnectionError, OSError):
            pass
        finally:
            writer.close()

    async def socks5(self, reader, writer):
        count = (await reader.readexactly(1))[0]
        methods = await reader.readexactly(count)
        wanted = 2 if self.user is not None else 0
        if wanted not in methods:
            writer.write(b"\x05\xff")
            self.log("REFUSED no acceptable method")
            return None
        writer.write(bytes([5, wanted]))
        if wanted == 2:
            await reader.readexactly(1)  # sub-negotiation version 1
            user = (await reader.readexactly((await reader.readexactly(1))[0])).decode()
            password = (await reader.readexactly((await reader.readexactly(1))[0])).decode()
            ok = user == self.user and password == self.password
            writer.write(b"\x01" + (b"\x00" if ok else b"\x01"))
            if not ok:
                self.log("REFUSED bad user or password")
                return None
        _, command, _, kind = await reader.readexactly(4)
        if kind == 1:
            host = socket.inet_ntoa(await reader.readexactly(4))
        elif kind == 3:
            host = (await reader.readexactly((await reader.readexactly(1))[0])).decode()
        else:
            host = socket.inet_ntop(socket.AF_INET6, await reader.readexactly(16))
        port = struct.unpack("!H", await reader.readexactly(2))[0]
        if command != 1:
            writer.write(b"\x05\x07\x00\x01" + bytes(6))
            self.log("REFUSED command %d" % command)
            return None
        try:
            target = await asyncio.open_connection(host, port)
        except OSError:
            writer.write(b"\x05\x05\x00\x01" + bytes(6))
            self.log("REFUSED unreachable %s:%d" % (host, port))
            return None
        bound = target[1].get_extra_info("sockname")
        writer.write(b"\x05\x00\x00\x01" + socket.inet_aton(bound[0]) + struct.pack("!H", bound[1]))
        self.log("CONNECT 5 %s:%d" % (host, port))
        return target

    async def socks4(self, reader, writer):
        command = (await reader.readexactly(1))[0]
        port = struct.unpack("!H", await reader.readexactly(2))[0]
        address = await reader.readexactly(4)
        user = (await reader.readuntil(b"\x00"))[:-1].decode()
        version = "4"
        host = socket.inet_ntoa(address)
        if address[:3] == b"\x00\x00\x00" and address[3] != 0:  # SOCKS4A: a name follows
            host = (await reader.readuntil(b"\x00"))[:-1].decode()
            version = "4a"
        if command != 1 or (self.user is not None and user != self.user):
            writer.write(b"\x00\x5b" + bytes(6))
            self.log("REFUSED socks4 command %d user %s" % (command, user))
            return None
        try:
            target = await asyncio.open_connection(host, port)
        except OSError:
            writer.write(b"\x00\x5b" + bytes(6))
            self.log("REFUSED unreachable %s:%d" % (host, port))
            return None
        writer.write(b"\x00\x5a" + bytes(6))
        self.log("CONNECT %s %s:%d" % (version, host, port))
        return target

    async def pipe(self, reader, writer, target):
        target_reader, target_writer = target

        async def copy(src, dst):
            try:
                while True:
                    data = await src.read(65536)
                    if not data:
                        break
                    dst.write(data)
                    await dst.drain()
            except (ConnectionError, OSError):
                pass
            finally:
                try:
                    dst.write_eof()
                except (OSError, RuntimeError):
                    dst.close()

        await asyncio.gather(copy(reader, target_writer), copy(target_reader, writer))
        target_writer.close()


async def serve(args, password):
    proxy = Proxy(args.user, password, args.log)
    server = await asyncio.start_server(proxy.handle, args.host, args.port)
    port = server.sockets[0].getsockname()[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.port_file)
    print("READY %d" % port, flush=True)
    async with server:
        await server.serve_forever()


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--host", default="127.0.0.1")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--port-file")
    p.add_argument("--log")
    p.add_argument("--user", help="required user (SOCKS5 user/password, SOCKS4 user id)")
    p.add_argument("--password-file", help="file whose first line is the SOCKS5 password")
    args = p.parse_args()
    password = None
    if args.password_file:
        with open(args.password_file, encoding="utf-8") as f:
            password = f.readline().rstrip("\r\n")
    try:
        asyncio.run(serve(args, password))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
