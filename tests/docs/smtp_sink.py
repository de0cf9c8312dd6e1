"""A local SMTP server for the mail tests: it accepts every message on the
loopback and writes each one to the given folder as <n>.eml, with the
envelope (sender and recipients) in <n>.env. The port it listens on is
written to --port-file once it is ready. It stops on SIGTERM.

With --account-file (a file holding a login line and a password line) it
takes messages only from a client that logs in with that account (AUTH
PLAIN or LOGIN, offered on the plain connection), as a mail server does."""
import argparse
import asyncio
import os
import signal
import threading
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".env", "w") as f:
            f.write(envelope.mail_from + "\n" + "\n".join(envelope.rcpt_tos) + "\n")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 OK"


class Account:
    def __init__(self, login, password):
        self.login = login
        self.password = password

    def __call__(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == self.login
              and auth_data.password == self.password)
        return AuthResult(success=ok, handled=False)


def end_with_parent():
    """Ends this process once the process that started it has gone (killed
    at a test's time-out, say), so that no stand-in outlives its test."""
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--folder", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--account-file")
    a = p.parse_args()
    end_with_parent()
    account = {}
    if a.account_file:
        with open(a.account_file, "rb") as f:
            lines = f.read().split(b"\n")
        account = dict(authenticator=Account(lines[0], lines[1]), auth_required=True, auth_require_tls=False)
    # Listens on a port of the system's choosing, known once it is bound:
    # no other process can take it in between.
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    sink = Sink(a.folder)
    server = loop.run_until_complete(
        loop.create_server(lambda: SMTP(sink, hostname="127.0.0.1", **account), host="127.0.0.1", port=0))
    port = server.sockets[0].getsockname()[1]
    stop = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stop.set)
    with open(a.port_file + ".tmp", "w") as f:
        f.write(str(port))
    os.rename(a.port_file + ".tmp", a.port_file)
    loop.run_until_complete(stop.wait())
    server.close()
    loop.run_until_complete(server.wait_closed())


if __name__ == "__main__":
    main()
