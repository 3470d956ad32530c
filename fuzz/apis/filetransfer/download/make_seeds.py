#!/usr/bin/env python3
"""Writes the seed answers of fuzz_download_answer into the folder given: the corpus answer when
the shared corpus is there (second argument), download answers in the shapes the tests use, and
files for the target to pack itself (see fuzz_download_answer.cpp)."""
import os
import struct
import sys
import zlib

out = sys.argv[1]
corpus = sys.argv[2] if len(sys.argv) > 2 else ""
os.makedirs(out, exist_ok=True)

NS = "http://www.ebay.com/marketplace/services"
B = "MIMEBoundaryurn_uuid_0123456789ABCDEF"


def entry(name, content, method=8, descriptor=False, crc=None):
    data = zlib.compress(content, 6)[2:-4] if method == 8 else content
    crc = zlib.crc32(content) if crc is None else crc
    flags = 8 if descriptor else 0
    sizes = (0, 0, 0) if descriptor else (crc, len(data), len(content))
    local = struct.pack("<IHHHIIIIHH", 0x04034B50, 20, flags, method, 0, *sizes, len(name), 0) + name + data
    if descriptor:
        local += struct.pack("<IIII", 0x08074B50, crc, len(data), len(content))
    central = struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, crc, len(data), len(content),
                          len(name), 0, 0, 0, 0, 0, 0) + name
    return local, central


def archive(*entries):
    body, directory = b"", b""
    for local, central in entries:
        central = central[:42] + struct.pack("<I", len(body)) + central[46:]
        body += local
        directory += central
    return body + directory + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory),
                                          len(body), 0)


def document(ack, inner=""):
    return ("<?xml version='1.0' encoding='UTF-8'?><downloadFileResponse xmlns=\"%s\"><ack>%s</ack>%s"
            "<version>1.1.0</version><fileAttachment><Size>1</Size><Data><xop:Include "
            "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" href=\"cid:urn:uuid:1\"/></Data></fileAttachment>"
            "</downloadFileResponse>" % (NS, ack, inner)).encode()


def answer(doc, zipped):
    return (b"--" + B.encode() + b"\r\nContent-Type: application/xop+xml; charset=utf-8; type=\"text/xml\"\r\n"
            b"Content-ID: <0.urn:uuid:0>\r\n\r\n" + doc + b"\r\n--" + B.encode() +
            b"\r\nContent-Type: application/zip\r\nContent-ID: <urn:uuid:1>\r\n\r\n" + zipped + b"\r\n--" +
            B.encode() + b"--")


error = "<errorMessage><error><errorId>17</errorId><message>m</message></error></errorMessage>"
file = b"<BulkDataExchangeResponses><AddFixedPriceItemResponse><Ack>Success</Ack></AddFixedPriceItemResponse>" \
       b"</BulkDataExchangeResponses>"
seeds = {
    "two-entries": answer(document("Success"), archive(entry(b"r.xml", file), entry(b"s.xml", b"<x/>"))),
    "stored": answer(document("Success"), archive(entry(b"r.xml", file, method=0))),
    "descriptor": answer(document("Success"), archive(entry(b"r.xml", file, descriptor=True))),
    "warning": answer(document("Warning", error), archive(entry(b"r.xml", file))),
    "failure": answer(document("Failure", error), archive(entry(b"r.xml", file))),
    "bad-crc": answer(document("Success"), archive(entry(b"r.xml", file, crc=1))),
    "path-name": answer(document("Success"), archive(entry(b"../../etc/x", file))),
    "plain-failure": document("Failure", error),
    "no-closing-delimiter": b"--" + B.encode() + b"\r\nContent-ID: <0>\r\n\r\n" + document("Success"),
}
# Files for the target to pack itself: "PACK", the option byte, the content.
for options, label in ((0, "stored"), (1, "deflated"), (3, "descriptor"), (7, "descriptor-signature"),
                       (9, "second-entry"), (17, "comment"), (33, "warning"), (131, "central-without-sizes")):
    seeds["pack-" + label] = b"PACK" + bytes([options]) + file * 3
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
mime = os.path.join(corpus, "filetransfer", "downloadFileResponse-mtom-multipart-with-zip.mime")
if os.path.exists(mime):
    with open(mime, "rb") as f, open(os.path.join(out, "corpus-answer"), "wb") as g:
        g.write(f.read())
