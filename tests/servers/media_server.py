"""Loopback HTTP server standing in for the game's media download server in tests.

Serves the files under --root at /games/pluffet/<name>, well or badly as --mode asks:

  normal    200 with Content-Length and the whole file
  nolength  200 with no Content-Length; the body ends when the connection closes
  error     404 with an HTML error page, whatever is asked
  redirect  302 to another address, with a small page as body
  close     200 with the full Content-Length, then closes after half the body
  stall     200 with the full Content-Length, half the body, then silence
  endless   200 with no Content-Length and a body that never ends
  slow      like normal, but the body trickles at --rate bytes a second
  proxy     an HTTP proxy: only absolute-form requests (http://host/path) are served

and with answers that go through but bring no whole file:

  gzip          200 with the body gzip-compressed, Content-Encoding: gzip, unasked
  partial       206 with the first half of the body and its Content-Range
  wholerange    206 with the whole body and a Content-Range that covers all of it
  html          200 with an HTML page in place of the file
  random        200 with as many random bytes as the file has
  cutnolength   200 with no Content-Length, half the body, then the connection closes
  twolengths    200 with two Content-Length headers, the whole length and then half
  shortlength   200 with a Content-Length 1000 bytes short of the whole body it sends
  hollow        200 with a file whole in its framing that holds no sound: one Ogg page
                with no Vorbis in it, or a RIFF WAVE of floating-point samples

and with whole answers of sounds the game must not keep; each changes one kind of
file and sends the other as it is:

  junkaudio     Ogg: every audio packet turned into one that is no audio, pages whole
  toolong       Ogg: the last page claims a hundred times the length; WAV: the sound
                data eight times over, with its chunk's length to match
  rate0         WAV: a format chunk stating 0 Hz
  rate1         WAV: a format chunk stating 1 Hz
  formatlast    WAV: the data chunk before the format chunk
  twodata       WAV: a second data chunk after the first

It listens on 127.0.0.1 only. Run as a program it prints "PORT <n>" and then one line
per event ("CONNECT", "GET <target>"), flushed at once, so a test can count what the
game asked for. It stops by itself after --lifetime seconds or when its parent dies.
The end-to-end tests import it and use MediaServer directly.
"""

import argparse
import gzip
import struct
import http.server
import os
import random
import socketserver
import struct
import sys
import threading
import time

PREFIX = "/games/pluffet/"
CHUNK = 4096


def ogg_crc(page):
    crc = 0
    for byte in page:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def ogg_rewrite(body, change):
    """Each page through change(header, payload, is_last), with its CRC made anew."""
    pages, at = [], 0
    while at < len(body):
        segments = body[at + 26]
        size = 27 + segments + sum(body[at + 27:at + 27 + segments])
        pages.append((at, size))
        at += size
    out = b""
    for index, (start, size) in enumerate(pages):
        header = bytearray(body[start:start + 27 + body[start + 26]])
        payload = bytearray(body[start + len(header):start + size])
        change(header, payload, index == len(pages) - 1)
        header[22:26] = b"\0\0\0\0"
        header[22:26] = struct.pack("<I", ogg_crc(bytes(header + payload)))
        out += bytes(header + payload)
    return out


def junk_audio(header, payload, is_last):
    # Header pages carry granule position 0; a packet whose first bit is set is no audio.
    if struct.unpack("<q", bytes(header[6:14]))[0] != 0:
        payload[:] = b"\xff" * len(payload)


def claim_longer(header, payload, is_last):
    if is_last:
        header[6:14] = struct.pack("<q", struct.unpack("<q", bytes(header[6:14]))[0] * 100)


def wav_chunks(body):
    chunks, at = [], 12
    while at + 8 <= len(body):
        length = struct.unpack("<I", body[at + 4:at + 8])[0]
        chunks.append([body[at:at + 4], body[at + 8:at + 8 + length]])
        at += 8 + length + (length & 1)
    return chunks


def wav_join(chunks):
    data = b"".join(name + struct.pack("<I", len(d)) + d + b"\0" * (len(d) & 1)
                    for name, d in chunks)
    return b"RIFF" + struct.pack("<I", 4 + len(data)) + b"WAVE" + data


def wav_rate(chunks, rate):
    for chunk in chunks:
        if chunk[0] == b"fmt ":
            chunk[1] = chunk[1][:4] + struct.pack("<I", rate) + chunk[1][8:]
    return chunks


def wav_data_times(chunks, times):
    return [[n, d * times if n == b"data" else d] for n, d in chunks]


def wav_data_first(chunks):
    return sorted(chunks, key=lambda chunk: chunk[0] != b"data")


def wav_two_data(chunks):
    return chunks + [chunk for chunk in chunks if chunk[0] == b"data"]


# What each mode of a kept-whole answer does to an Ogg body and to a WAV body.
DAMAGES = {
    "junkaudio": (lambda b: ogg_rewrite(b, junk_audio), None),
    "toolong": (lambda b: ogg_rewrite(b, claim_longer), lambda c: wav_data_times(c, 8)),
    "rate0": (None, lambda c: wav_rate(c, 0)),
    "rate1": (None, lambda c: wav_rate(c, 1)),
    "formatlast": (None, wav_data_first),
    "twodata": (None, wav_two_data),
}


def damaged(mode, body):
    ogg, wav = DAMAGES.get(mode, (None, None))
    if ogg and body.startswith(b"OggS"):
        return ogg(body)
    if wav and body.startswith(b"RIFF"):
        return wav_join(wav(wav_chunks(body)))
    return body


class MediaServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, root, mode="normal", rate=20000, log=None):
        self.root = os.path.realpath(root)
        self.mode = mode
        self.rate = rate
        self.log = log or (lambda line: None)
        self.events = []
        self.lock = threading.Lock()
        super().__init__(("127.0.0.1", 0), Handler)

    @property
    def port(self):
        return self.server_address[1]

    def record(self, line):
        with self.lock:
            self.events.append(line)
        self.log(line)

    def get_request(self):
        conn = super().get_request()
        self.record("CONNECT")
        return conn

    def start_thread(self):
        thread = threading.Thread(target=self.serve_forever, daemon=True)
        thread.start()
        return thread

    def stop(self):
        self.shutdown()
        self.server_close()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        server = self.server
        server.record("GET " + self.path)
        target = self.path
        if server.mode == "proxy":
            if not target.startswith("http://"):
                return self.reply_page(400, b"not a proxy request")
            target = "/" + target[len("http://"):].partition("/")[2]
        elif not target.startswith("/"):
            return self.reply_page(400, b"not an origin-form request")
        if server.mode == "error":
            return self.reply_page(404, b"<html><body>Not Found</body></html>")
        if server.mode == "redirect":
            return self.reply_page(302, b"<html><body>Moved</body></html>",
                                   [("Location", "http://127.0.0.1:9/elsewhere")])
        body = self.file_body(target)
        if body is None:
            return self.reply_page(404, b"<html><body>No such file</body></html>")
        body = damaged(server.mode, body)
        getattr(self, "send_" + server.mode, self.send_normal)(body)

    def file_body(self, target):
        if not target.startswith(PREFIX):
            return None
        root = self.server.root
        path = os.path.realpath(os.path.join(root, target[len(PREFIX):]))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def reply_page(self, status, page, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def start_body(self, length):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if length is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def send_normal(self, body):
        self.start_body(len(body))
        self.wfile.write(body)

    def send_proxy(self, body):
        self.send_normal(body)

    def send_nolength(self, body):
        self.start_body(None)
        self.wfile.write(body)

    def send_close(self, body):
        self.start_body(len(body))
        self.wfile.write(body[: len(body) // 2])
        self.close_connection = True

    def send_stall(self, body):
        self.start_body(len(body))
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        time.sleep(3600)

    def send_endless(self, body):
        self.start_body(None)
        block = (body or b"x") * (65536 // max(1, len(body)) + 1)
        while True:
            self.wfile.write(block)

    def send_gzip(self, body):
        packed = gzip.compress(body, mtime=0)
        self.send_response(200)
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(packed)))
        self.end_headers()
        self.wfile.write(packed)

    def send_partial(self, body):
        half = len(body) // 2
        self.send_response(206)
        self.send_header("Content-Range", "bytes 0-%d/%d" % (half - 1, len(body)))
        self.send_header("Content-Length", str(half))
        self.end_headers()
        self.wfile.write(body[:half])

    def send_wholerange(self, body):
        self.send_response(206)
        self.send_header("Content-Range", "bytes 0-%d/%d" % (len(body) - 1, len(body)))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_hollow(self, body):
        if self.path.endswith(".ogg"):
            # Capture pattern, version 0, first and last page, granule, serial, sequence,
            # checksum (unchecked by the game's framing check), one segment of 4 bytes.
            page = (b"OggS\0\x06" + bytes(8) + b"\x01\0\0\0" + bytes(4) + bytes(4)
                    + b"\x01\x04" + b"junk")
            return self.send_normal(page)
        fmt = struct.pack("<HHIIHH", 3, 1, 22050, 22050 * 4, 4, 32)  # IEEE float
        data = bytes(16)
        chunks = b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack(
            "<I", len(data)) + data
        self.send_normal(b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks)

    def send_html(self, body):
        self.reply_page(200, b"<html><body>Welcome! This file has moved.</body></html>")

    def send_random(self, body):
        self.start_body(len(body))
        self.wfile.write(bytes(random.Random(len(body)).randrange(256) for _ in body))

    def send_cutnolength(self, body):
        self.start_body(None)
        self.wfile.write(body[: len(body) // 2])

    def send_twolengths(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Length", str(len(body) // 2))
        self.send_header("Connection", "close")  # the bytes past the length go nowhere
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def send_shortlength(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(max(0, len(body) - 1000)))
        self.send_header("Connection", "close")  # the bytes past the length go nowhere
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def send_slow(self, body):
        self.start_body(len(body))
        step = max(1, min(CHUNK, self.server.rate // 10))
        for start in range(0, len(body), step):
            self.wfile.write(body[start:start + step])
            self.wfile.flush()
            time.sleep(step / self.server.rate)

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the game hung up, as it may


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--mode", default="normal")
    parser.add_argument("--rate", type=int, default=20000, help="bytes a second in slow mode")
    parser.add_argument("--lifetime", type=float, default=120)
    args = parser.parse_args()

    def log(line):
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    server = MediaServer(args.root, args.mode, args.rate, log)
    log("PORT %d" % server.port)
    server.start_thread()
    parent = os.getppid()
    deadline = time.monotonic() + args.lifetime
    while time.monotonic() < deadline and os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


if __name__ == "__main__":
    main()
