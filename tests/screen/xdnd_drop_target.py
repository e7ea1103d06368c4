#!/usr/bin/env python3
"""A small XDND drop target, as a file manager or audio program would be.

Opens a window at the given place that accepts drops of "text/uri-list",
prints "ready" once it is mapped, and for the first drop prints
"dropped <uri list>" and then "bytes <hex>" with the content of the first
file named, then answers XdndFinished and exits. Exits with 2 when nothing
is dropped within the time limit.

    xdnd_drop_target.py X Y WIDTH HEIGHT [SECONDS]
"""
import sys
import time
import urllib.parse

from Xlib import X, display, Xatom
from Xlib.protocol import event


def main():
    x, y, width, height = (int(value) for value in sys.argv[1:5])
    limit = float(sys.argv[5]) if len(sys.argv) > 5 else 20.0

    d = display.Display()
    screen = d.screen()
    atom = lambda name: d.intern_atom(name)
    aware, enter, position, status, drop, finished, leave = (
        atom(n) for n in ("XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished",
                          "XdndLeave"))
    selection, copy, uri_list, target_property = (
        atom(n) for n in ("XdndSelection", "XdndActionCopy", "text/uri-list", "TAVRO_DROP"))

    window = screen.root.create_window(x, y, width, height, 0, screen.root_depth, X.InputOutput,
                                       X.CopyFromParent, background_pixel=screen.white_pixel,
                                       event_mask=X.StructureNotifyMask | X.PropertyChangeMask,
                                       override_redirect=True)
    window.change_property(aware, Xatom.ATOM, 32, [5])
    window.map()
    d.sync()

    source = None
    deadline = time.time() + limit
    while time.time() < deadline:
        if d.pending_events() == 0:
            time.sleep(0.005)
            continue
        e = d.next_event()
        if e.type == X.MapNotify:
            print("ready", flush=True)
        elif e.type == X.ClientMessage:
            data = e.data[1]
            if e.client_type == enter:
                source = data[0]
            elif e.client_type == position and source is not None:
                reply = event.ClientMessage(window=d.create_resource_object("window", source),
                                            client_type=status, data=(32, [window.id, 1 | 2, 0, 0, copy]))
                d.send_event(source, reply)
                d.flush()
            elif e.client_type == leave:
                source = None
            elif e.client_type == drop and source is not None:
                window.convert_selection(selection, uri_list, target_property, data[2] or X.CurrentTime)
                d.flush()
        elif e.type == X.SelectionNotify and e.property != X.NONE:
            text = window.get_full_property(target_property, X.AnyPropertyType).value
            if isinstance(text, bytes):
                text = text.decode("utf-8")
            uris = [line for line in text.replace("\r\n", "\n").split("\n") if line]
            print("dropped " + " ".join(uris), flush=True)
            path = urllib.parse.unquote(urllib.parse.urlparse(uris[0]).path)
            with open(path, "rb") as dropped:
                print("bytes " + dropped.read().hex(), flush=True)
            done = event.ClientMessage(window=d.create_resource_object("window", source),
                                       client_type=finished, data=(32, [window.id, 1, copy, 0, 0]))
            d.send_event(source, done)
            d.flush()
            return 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
