"""An HTTP receiver on a loopback port of the test's own, standing in for a push service: it
records each request's method, path, headers and body, and answers each with the next of a
script ("200", "204", "429", "500", "silent": never answers, "close": closes the connection
unanswered), the last one again once the script is used up. With a TestCertificate it speaks
TLS. Started by the constructor, ended by close()."""

import http.server
import ssl
import threading
import time


class HttpReceiver:
    def __init__(self, answers=("200",), certificate=None):
        self.answers = list(answers)
        self.requests = []  # dicts: method, path, headers, body, at_s (monotonic)
        self.lock = threading.Lock()
        self.closing = threading.Event()
        receiver = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_POST(self):
                length = int(self.headers.get("Content-Length", 0))
                body = self.rfile.read(length)
                with receiver.lock:
                    answer = receiver.answers[min(len(receiver.requests),
                                                  len(receiver.answers) - 1)]
                    receiver.requests.append(dict(method=self.command, path=self.path,
                                                  headers=dict(self.headers), body=body,
                                                  at_s=time.monotonic()))
                if answer == "silent":
                    receiver.closing.wait()
                    self.close_connection = True
                    return
                if answer == "close":
                    self.close_connection = True
                    return
                text = b"ok\n" if answer.startswith("2") else f"refused {answer}\n".encode()
                self.send_response(int(answer))
                self.send_header("Content-Length", str(len(text)))
                self.end_headers()
                self.wfile.write(text)

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        if certificate:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(certificate.cert, certificate.key)
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path="/board", scheme="http", user_info=""):
        return f"{scheme}://{user_info}127.0.0.1:{self.port}{path}"

    def received(self):
        with self.lock:
            return list(self.requests)

    def close(self):
        self.closing.set()
        self.server.shutdown()
        self.server.server_close()
