#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets into fuzz/corpus/.

The seeds are tiny valid inputs the fuzzer mutates from: ELF files that carry
a version record (64-bit little-endian, 32-bit big-endian, extended section
numbering), settings files, logs and texts. Run again to regenerate them.
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def version_record(end, ms, ls):
    words = [0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x40004, 1, 0, 0, 0]
    return struct.pack(end + "13I", *words)


def elf(is64, end, ms, ls, extended=False):
    """An ELF file with a null section, .vortelle_version and .shstrtab."""
    names = b"\0.vortelle_version\0.shstrtab\0"
    record = version_record(end, ms, ls)
    ehsize = 64 if is64 else 52
    shentsize = 64 if is64 else 40
    record_off = ehsize
    names_off = record_off + len(record)
    shoff = names_off + len(names)
    shnum = 3

    def section(name, typ, off, size, link=0):
        if is64:
            return struct.pack(end + "IIQQQQIIQQ", name, typ, 0, 0, off, size, link, 0, 1, 0)
        return struct.pack(end + "IIIIIIIIII", name, typ, 0, 0, off, size, link, 0, 1, 0)

    ident = b"\x7fELF" + bytes([2 if is64 else 1, 2 if end == ">" else 1, 1]) + bytes(9)
    if is64:
        header = ident + struct.pack(end + "HHIQQQIHHHHHH", 2, 62, 1, 0, 0, shoff, 0, ehsize,
                                     0, 0, shentsize, 0 if extended else shnum,
                                     0xFFFF if extended else 2)
    else:
        header = ident + struct.pack(end + "HHIIIIIHHHHHH", 2, 20, 1, 0, 0, shoff, 0, ehsize,
                                     0, 0, shentsize, 0 if extended else shnum,
                                     0xFFFF if extended else 2)
    table = (section(0, 0, 0, shnum if extended else 0, 2 if extended else 0)
             + section(1, 1, record_off, len(record))
             + section(19, 3, names_off, len(names)))
    return header + record + names + table


put("version_info", "elf64-le-1.0.2.1", elf(True, "<", 0x00010000, 0x00020001))
put("version_info", "elf32-be-10.0.0.65535", elf(False, ">", 0x000A0000, 0x0000FFFF))
put("version_info", "elf64-extended-numbering", elf(True, "<", 0x00030004, 0x00050006, True))
put("version_info", "text", b"not an executable\n")
put("version_info", "truncated", elf(True, "<", 0x00010000, 0x00020001)[:80])

put("settings", "shipped", b"[Decryption]\nDefaultPassphrase=3E1A7C20-46B8-4F1D-8E02-1C9B5A7E64D3\n")
put("settings", "code-page", b"\xef\xbb\xbf; comment\r\n[Display]\r\nCodePage=1251\r\n"
    b"[Decryption]\r\n  DefaultPassphrase = p=q \"x\" \\n\t\r\n")
put("settings", "bad-code-page", b"[Decryption]\nDefaultPassphrase=secret phrase\n"
    b"[Display]\nCodePage=-12x\n# end\n")
put("settings", "empty-value", b"[Decryption]\nDefaultPassphrase=\n[Display]\nCodePage=0\n")
put("settings", "no-section", b"DefaultPassphrase=abc\nDecryption/DefaultPassphrase=xyz\n[Decryption\n")
# A pass phrase that is also part of an error message's text by coincidence.
put("settings", "passphrase-inside-message-text", b'[Decryption]\nDefaultPassphra]\nDefaultPassphrase=e number, not "-\n[Display]\nCodePage=-00\x01\x0000\n# en\x00\x0b')

# Decryption inputs: selector bytes then data (see DecryptFuzzer.cpp).
put("decrypt", "sha1-text", b"\x00\x0cmy pass word\x00\x00" + b"hello, world: a short log line\r\n" * 3)
put("decrypt", "md5-iv", b"\x01\x04abcd\x12" + bytes(range(16)) + b"\x02\x05\x11" + bytes(range(100)))
put("decrypt", "raw-key", b"\x02\x10" + b"0123456789abcdef" + b"\x00\x03\x01\x10\x21" + bytes(255))
put("decrypt", "default", b"\x00\x00\x00\x01\x07" + b"x" * 47)

# Text inputs: code page index, splits, modes, then the bytes.
put("text", "breaks-1252", b"\x00\x02\x05\x09\xaa" + b"a\r\nb\rc\nd\n\re\x00f\x80\x81\r")
put("text", "shift-jis", b"\x0a\x01\x03\x55" + "日本語テキスト\r\n".encode("shift_jis") + b"\x82")
put("text", "utf8", b"\x0f\x00\x00" + "Grüße – ☃\r\n".encode("utf-8") + b"\xe2\x82")
put("text", "gbk", b"\x0b\x03\x01\x02\x03\x0f" + "中文日志\n".encode("gbk") + b"\x00\x81")


def document(index, cuts, ops):
    """Document inputs (see DocumentFuzzer.cpp): FuzzedDataProvider takes the
    numbers from the end of the data and the bytes from its front."""
    front, back = b"", [bytes([index]), bytes([len(cuts)])]
    for cut in cuts:
        back.append(struct.pack(">I", cut)[::-1])
    for op in ops:
        if isinstance(op, bytes):  # literal bytes, at most 64 per operation
            for i in range(0, len(op), 64):
                piece = op[i:i + 64]
                back.append(bytes([len(piece) - 1]))
                front += piece
        else:  # (pattern of 1 to 4 bytes, bytes of repeats)
            pattern, count = op
            back += [b"\xc0", bytes([len(pattern) - 1])]
            front += pattern
            back.append(struct.pack(">H", count - 1)[::-1])
    return front + b"".join(reversed(back))


# Code page indexes: 0 is 1252, 10 is 932 (Shift-JIS), 15 is 65001 (UTF-8).
put("document", "breaks-1252", document(0, [100, 5000], [
    b"line one\r\n", b"a\rb\n\rc\x00d\x80\r\n", (b"w", 20000), b"\r\nend"]))
put("document", "segment-end", document(0, [16384], [
    (b"v", 16383), b"\r\n", (b"u", 16384), b"\n"]))
put("document", "shift-jis-long-line", document(10, [20000], [
    "日本語\r\n".encode("shift_jis"), (b"\x93\xfa", 40000), b"\r\n"]))
put("document", "utf8-long-line", document(15, [], [(b"\xc3\xa9", 33000), b"x\r\n"]))

# levels: the first byte picks the least level kept and the size of the
# pieces; the rest is a log.
put("levels", "log4j", b"\x0a"
    b"2024-05-01 12:00:00,123 ERROR [main] c.a.B - msg\n\tat x.Y(Y.java:1)\nCaused by: z\n"
    b"2024-05-01 12:00:01,000 INFO  [main] ok\r\n")
put("levels", "mixed", b"\x21"
    b"fail: App[0]\r\n      boom\r\n{\"level\":\"warn\",\"msg\":\"x\"}\n<11>x\nE/Tag( 1): y\r"
    b"level=error msg=z")
put("levels", "long-line", b"\x03[12:00:00 ERR] " + b"x" * 600 + b"\r\n  at y\n[12:00:01 INF] z")

# summary: the first byte picks the least level counted, the size of the
# pieces and the table's bound; the rest is a log. The levels' seeds, and
# messages with every kind of masked part.
for name in ("log4j", "mixed", "long-line"):
    with open(os.path.join(HERE, "levels", name), "rb") as seed:
        put("summary", name, seed.read())
put("summary", "shapes", b"\x0b"
    b"2026-12-14 08:00:00,123 ERROR [main] c.a.Svc - Order 4711 failed for WH-42 from "
    b"10.0.0.1:8080\n"
    b"2026-12-14 08:00:01,000 WARN  [pool-1] c.a.Svc - Peer [2001:db8::1]:443 sent \"bad\" "
    b"0xdead 9f8c7a6b-1d2e-4f30-8a9b-0c1d2e3f4a5b at /var/log/x.log\r\n"
    b"\tat x.y(Z.java:1)\r\n"
    b"{\"level\":\"error\",\"msg\":\"user 17 not found\"}\n"
    b"<11>Dec 14 08:00:00 web01 sshd[2211]: Failed password\n")

# times: a log; the form is learnt from its lines.
put("times", "iso-zoned", b"2026-12-14T08:00:00.123+01:00 INFO a\n"
    b"2026-12-14 08:00:01,5 WARN b\n  at x\n2026-02-29 00:00:00 c")
put("times", "forms", b"Dec 14 08:00:00 h a\n<13>1 2026-12-14T08:00:00Z h\n"
    b"[14/Dec/2026:08:00:00 +0100] x\n12/14/2026 12:00:00 AM y\nE1214 08:00:00.123456 z\n"
    b"12-14 08:00:00.123 w\n{\"ts\":1797235200.5}\ntime=1797235200123 v\n14.12.2026 08:00:00\n")
put("times", "times-of-day", b"23:59:59.999 a\n00:00:00.001 b\n14:32\n2026-12-14\n"
    + b"x" * 500 + b" 08:00:00\n")
