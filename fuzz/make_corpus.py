#!/usr/bin/env python3
"""Writes the seed corpus of each fuzz target into fuzz/corpus/<target>/.

The seeds are small and meaningful: real tagged discovers and requests as a device sends
them, hostile option areas, odd base64 texts and settings files. Run again after a change;
the output is deterministic.
"""

import base64
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
COOKIE = bytes([99, 130, 83, 99])
TAG = b"KAMERA"
TAG64 = base64.b64encode(TAG)
MAC = bytes([0x00, 0x0A, 0x1B, 0x2D, 0x3E, 0x4F])
PC = bytes([192, 168, 0, 10])  # the fake platform's own address


def opt(code, data):
    return bytes([code, len(data)]) + data


def area(*options, cookie=True, end=True):
    body = (COOKIE if cookie else b"") + b"".join(options) + (b"\xff" if end else b"")
    return (body + bytes(256))[:256]


def message(options, op=1, hlen=6, chaddr=MAC, xid=0x1234ABCD, sname=b"", file=b""):
    header = struct.pack(">BBBBIHH", op, 1, hlen, 0, xid, 0, 0x8000)
    header += bytes(16)  # ciaddr, yiaddr, siaddr, giaddr
    header += (chaddr + bytes(16))[:16]
    header += (sname + bytes(64))[:64] + (file + bytes(128))[:128]
    assert len(header) == 236
    return header + options


def discover(extra=()):
    return message(area(opt(53, b"\x01"), *extra, opt(43, TAG64)))


def request(verdict=b"\x01", server=PC, extra=()):
    options = [opt(53, b"\x03"), opt(54, server), opt(50, bytes([192, 168, 0, 77])),
               opt(43, TAG64)]
    if verdict is not None:
        options.append(opt(128, verdict))
    return message(area(*options, *extra))


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as out:
        out.write(data)


def receive_path():
    # Control bytes: the exchange's phase, choices, socket choices, sender address.
    def ctl(state, choices, socket=0, sender=(0, 0, 0, 0)):
        return bytes([state, choices, socket, *sender])

    t = "receive_path"
    write(t, "discover-awaited", ctl(1, 0x01) + discover())
    write(t, "discover-send-fails", ctl(1, 0x09) + discover())
    write(t, "discover-other-device", ctl(1, 0x02, sender=(10, 0, 0, 5)) + discover())
    write(t, "discover-idle", ctl(0, 0x00, sender=(10, 0, 0, 5)) + discover())
    write(t, "request-accepted", ctl(2, 0x05) + request())
    write(t, "request-refused", ctl(2, 0x05) + request(b"\x00"))
    write(t, "request-bad-verdict", ctl(2, 0x05) + request(b"\x02"))
    write(t, "request-no-verdict", ctl(2, 0x05) + request(None))
    write(t, "request-other-server", ctl(2, 0x01) + request(server=bytes([10, 9, 9, 9])))
    write(t, "request-log-refused", ctl(2, 0x25) + request())
    # In the pauses after the offer: the request held, a repeated discover listed.
    write(t, "request-held", ctl(3, 0x05) + request())
    write(t, "request-held-refused", ctl(3, 0x05) + request(b"\x00"))
    write(t, "discover-in-the-pauses", ctl(3, 0x01) + discover())
    write(t, "nak", ctl(0, 0x00) + message(area(opt(53, b"\x06"), opt(43, TAG64))))
    write(t, "untagged", ctl(1, 0x01) + message(area(opt(53, b"\x01"))))
    write(t, "tag-unencoded", ctl(1, 0x01) + message(area(opt(53, b"\x01"), opt(43, TAG))))
    write(t, "tag-after-pad", ctl(0, 0) + message(area(opt(53, b"\x01"), b"\x00", opt(43, TAG64))))
    write(t, "hlen-200", ctl(1, 0x01) + message(area(opt(53, b"\x01"), opt(43, TAG64)), hlen=200))
    write(t, "hlen-0", ctl(1, 0x03) + message(area(opt(53, b"\x01"), opt(43, TAG64)), hlen=0))
    long43 = area(opt(53, b"\x01"), opt(43, TAG64 + b"=" * 200), end=False)
    write(t, "long-43", ctl(1, 0x01) + message(long43))
    past = area(opt(53, b"\x01"), end=False)[:250] + bytes([43, 200]) + TAG64[:4]
    write(t, "43-past-end", ctl(1, 0x01) + message(past))
    write(t, "wrong-cookie", ctl(1, 0x01) + message(area(opt(53, b"\x01"), cookie=False)))
    write(t, "oversized", ctl(1, 0x41) + discover() + b"\xee" * (2048 - 492))
    write(t, "short", ctl(0, 0) + discover()[:240])
    write(t, "empty", ctl(0, 0))


def option_dump():
    t = "option_dump"
    write(t, "cookie-zeros", b"\x00" + message(area(end=False)))
    write(t, "all-ends", b"\x01" + message(bytes([255]) * 256))
    write(t, "reply-token", b"\x01" + message(
        area(opt(53, b"\x02"), opt(54, PC), opt(1, bytes([255, 255, 255, 0])),
             opt(43, base64.b64encode(b"KAMERA:admin:pw")[:28])), op=2))
    write(t, "pad-middle", b"\x00" + message(area(opt(53, b"\x03"), b"\x00\x07\x07")))
    write(t, "type-9", b"\x00" + message(area(opt(53, b"\x09"), opt(62, b"x"), opt(254, b""))))
    write(t, "last-byte-code", b"\x01" + message(area(end=False)[:4] + bytes([12, 249]) +
                                                  b"h" * 249 + bytes([43])))
    write(t, "no-cookie", b"\x01" + message(area(opt(43, b"secret"), cookie=False)))
    write(t, "hlen-255-names", b"\x00" + message(area(opt(53, b"\x01")), hlen=255,
                                                   sname=b"h\n" * 32, file=b"%s%n" * 32))


def base64_seeds():
    t = "base64"
    for name, text in [("tag", TAG64), ("one", b"Zg=="), ("two", b"Zm8="), ("pads", b"===="),
                       ("pad-second", b"Z==="), ("later-junk", b"Zg==!!!!"),
                       ("bad-length", b"S0FNRVJ"), ("minus", b"ab-d"), ("high", b"ab\xffd"),
                       ("token", base64.b64encode(b"KAMERA:" + b"u" * 25 + b":" + b"p" * 24))]:
        write(t, name, text)


def find_option():
    t = "find_option"
    write(t, "type", bytes([53, 8]) + area(opt(53, b"\x01"), opt(43, TAG64)))
    write(t, "vendor-40", bytes([43, 39]) + area(opt(53, b"\x03"), opt(43, b"A" * 60)))
    write(t, "zero-length", bytes([128, 8]) + area(opt(128, b"")))
    write(t, "length-200", bytes([54, 4]) + area(opt(12, b"n" * 200), opt(54, PC)))
    write(t, "past-end", bytes([43, 255]) + area(end=False)[:252] + bytes([43, 100, 1, 2]))
    write(t, "wrong-cookie", bytes([53, 8]) + area(opt(53, b"\x01"), cookie=False))
    write(t, "capacity-0", bytes([50, 0]) + area(opt(50, bytes([1, 2, 3, 4]))))


def settings_file():
    t = "settings_file"
    write(t, "both", b"\x00\x4f\x00[TORVA]\r\nsubnetmask=255.255.255.0\r\nrouter=192.168.0.1\r\n")
    write(t, "blanks-quotes", b"\x01\x4f\x01; comment\n [ torva ] \n  Router = \"010.001.000.001\" \n")
    write(t, "all-ones", b"\x00\x4f\x00[TORVA]\nsubnetmask=255.255.255.255\nrouter=255.255.255.255\n")
    write(t, "not-contiguous", b"\x00\x10\x00[TORVA]\nsubnetmask=255.0.255.0\nrouter=1.2.3.256\n")
    write(t, "long-value", b"\x01\x4f\x00[TORVA]\nrouter=" + b"1" * 200 + b"\n")
    write(t, "no-newline", b"\x00\x4f\x00[TORVA]\nsubnetmask=255.255.0.0")
    write(t, "nul-and-bom", b"\x00\x4f\x00\xef\xbb\xbf[TORVA]\nsubnetmask=255.\x00255.0.0\n")
    write(t, "other-section", b"\x02\x4f\x02[ELSE]\nother=x\n[TORVA]\nsubnetmask=128.0.0.0\n")
    write(t, "twice", b"\x00\x00\x00[TORVA]\nrouter=1.2.3.4\nrouter=5.6.7.8\n[TORVA]\nrouter=9.9.9.9\n")


def icmp_reply():
    t = "icmp_reply"
    own = bytes([0x34, 0x12])  # the fake's process id, low byte first

    def ip(payload, ihl=5):
        return bytes([0x40 | ihl]) + bytes(4 * ihl - 1) + payload

    def dgram(data):
        return struct.pack(">H", len(data)) + data

    echo = ip(bytes([0, 0, 0, 0]) + own + bytes(2) + b"E" * 36)
    write(t, "own-reply", dgram(echo) + dgram(b"") * 3)
    write(t, "other-id", dgram(ip(bytes([0, 0, 0, 0, 1, 2, 0, 0]))) * 4)
    write(t, "unreachable", dgram(ip(bytes([3, 1, 0, 0]) + own + bytes(30))))
    write(t, "ihl-15-short", dgram(ip(bytes([0, 0, 0, 0]) + own, ihl=15)[:64]))
    write(t, "silence", dgram(b"") * 4)
    write(t, "one-byte", dgram(b"\x4f") + dgram(echo))


def site_plan():
    t = "site_plan"
    write(t, "header-crlf", b"\x00MAC,Address\r\n02-F1-AA-00-00-01,192.168.0.10\r\n# c\r\n\r\n02:f1:aa:00:00:02 , 192.168.0.11")
    write(t, "first", b"\x01\xef\xbb\xbfmac\n02-F1-AA-00-00-01\n02-F1-AA-00-00-02,\n")
    write(t, "duplicates", b"\x00a,b\n02-F1-AA-00-00-01,10.0.0.1\n02-F1-AA-00-00-01,010.000.000.001\n")
    write(t, "hostile", b"\x00\x1b[2J,\xe2\x80\xae10.0.0.1\n" + b"x" * 300 + b"\n")
    write(t, "nul", b"\x00" + b"02-F1-AA-00-00-01,10.0.0.\x001\n")
    write(t, "quoted", b'\x00"MAC","Address"\r\n"02-F1-AA-00-00-01", "192.168.0.10"\r\n'
          b'"02-F1,""AA"";00",10.0.0.2\r\n"02-F1-AA-00-00-03\n",10.0.0.3\r\n')
    write(t, "semicolons", b"\x00MAC;Address\r\n02-F1-AA-00-00-01;192.168.0.10\r\n# a; b\r\n"
          b'"02-F1-AA-00-00-02";"192.168.0.11"\r\n02-F1-AA-00-00-03,10.0.0.3\r\n')
    write(t, "semicolons-first", b"\x01mac\n02-F1-AA-00-00-01;\n02-F1-AA-00-00-02\n")


def command_line():
    t = "command_line"

    def args(mode, *words):
        return bytes([mode]) + b"\0".join(w.encode() for w in words)

    write(t, "provision-one", args(0, "--mac", "02:f1:aa:00:00:01", "--address", "192.168.0.10",
                                   "--user", "admin", "--password-stdin", "--log=/tmp/x.log"))
    write(t, "provision-plan", args(0, "--plan", "site.csv", "--first", "10.0.0.5", "--report",
                                    "r.csv", "--unchecked=yes", "--password-file", "pw"))
    write(t, "list", args(2, "--seconds=5", "--json", "--quiet", "--settings", "s.ini"))
    write(t, "bad", args(0, "--\x1b[2J", "--password", "x", "--log", "/" + "l" * 300))
    # The password's line: block size, endless flag, the byte repeated, the source.
    write(t, "line-crlf", bytes([1, 255, 0, 0]) + b"secret\r\nnext\n")
    write(t, "line-nul", bytes([1, 0, 0, 0]) + b"ab\0cd\n")
    write(t, "line-endless", bytes([1, 63, 1, 0]))
    write(t, "line-long", bytes([1, 7, 1, ord("x")]) + b"x" * 100 + b"\n")


if __name__ == "__main__":
    shutil.rmtree(os.path.join(HERE, "corpus"), ignore_errors=True)
    receive_path()
    option_dump()
    base64_seeds()
    find_option()
    settings_file()
    icmp_reply()
    site_plan()
    command_line()
