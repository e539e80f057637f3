#!/usr/bin/env python3
"""A real FTP server for the tests: one user whose home is a temporary root,
every command it receives appended to a log file, the bound port written to
a ready file once it listens. Runs until it is terminated."""
import argparse
import logging
import os
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--ready", required=True)
    parser.add_argument("--read-limit", type=int, default=0,
                        help="bytes a second an upload is read at (0: no limit)")
    args = parser.parse_args()
    logging.basicConfig(level=logging.CRITICAL)

    log = open(args.log, "a", buffering=1)

    class LoggingHandler(FTPHandler):
        # Each command line as it came over the wire.
        def pre_process_command(self, line, cmd, arg):
            log.write("PASS ***\n" if cmd == "PASS" else line + "\n")
            return FTPHandler.pre_process_command(self, line, cmd, arg)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    LoggingHandler.authorizer = authorizer
    if args.read_limit > 0:
        dtp = ThrottledDTPHandler
        dtp.read_limit = args.read_limit
        LoggingHandler.dtp_handler = dtp
    LoggingHandler.passive_ports = None
    server = FTPServer((args.host, args.port), LoggingHandler)
    port = server.socket.getsockname()[1]
    tmp = args.ready + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % port)
    os.rename(tmp, args.ready)
    signal.signal(signal.SIGTERM, lambda *_: server.close_all() or sys.exit(0))
    server.serve_forever()


if __name__ == "__main__":
    main()
