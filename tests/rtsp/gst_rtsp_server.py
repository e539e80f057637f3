#!/usr/bin/python3
"""A real RTSP server for the integration test: GStreamer's, serving a short
live MPEG-TS stream (MP3 audio) on a loopback port at one mount point.

usage: gst_rtsp_server.py PORT MOUNT [TIMEOUT [LAUNCH]]

MOUNT is the whole path the client asks for, query included: the server
matches the request URI's path and query against its mount points. Prints
"ready" on stdout once it listens; runs until killed.

TIMEOUT, when given and above 0, is the session timeout in seconds that the
server states in its Session headers. LAUNCH, when given, replaces the
default stream with a launch description of its own (its payloader named
pay0), as the media benchmark's H.264 clip does.
"""
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def main():
    port, mount = sys.argv[1], sys.argv[2]
    timeout = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    if timeout > 0:
        def on_client(_server, client):
            client.connect("new-session", lambda _client, session: session.set_timeout(timeout))

        server.connect("client-connected", on_client)
    server.set_address("127.0.0.1")
    server.set_service(port)
    factory = GstRtspServer.RTSPMediaFactory()
    launch = sys.argv[4] if len(sys.argv) > 4 else (
        "( audiotestsrc is-live=true wave=sine freq=440 ! audio/x-raw,rate=44100,channels=1 "
        "! lamemp3enc ! mpegaudioparse ! mpegtsmux ! rtpmp2tpay name=pay0 pt=33 )")
    factory.set_launch(launch)
    factory.set_shared(False)
    server.get_mount_points().add_factory(mount, factory)
    if server.attach(None) == 0:
        print("attach failed", flush=True)
        return 1
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
