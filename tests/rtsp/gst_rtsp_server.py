#!/usr/bin/python3
"""A real RTSP server for the integration test: GStreamer's, serving a short
live MPEG-TS stream (MP3 audio) on a loopback port at one mount point.

usage: gst_rtsp_server.py PORT MOUNT [LAUNCH]

MOUNT is the whole path the client asks for, query included: the server
matches the request URI's path and query against its mount points. LAUNCH,
when given, replaces the default stream with a launch description of its
own (its payloader named pay0), as the media benchmark's H.264 clip does.
Prints "ready" on stdout once it listens; runs until killed.
"""
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402


def main():
    port, mount = sys.argv[1], sys.argv[2]
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(port)
    factory = GstRtspServer.RTSPMediaFactory()
    launch = sys.argv[3] if len(sys.argv) > 3 else (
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
