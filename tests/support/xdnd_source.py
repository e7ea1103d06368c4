"""Drops a file on a point of an X display by XDND, as a file manager does:
it offers the file as a "text/uri-list", moves over the point a few times
(answering the target's requests for the data meanwhile, as GTK asks for it
while the pointer moves), drops, and waits for the target to finish."""
import time
import urllib.parse

from Xlib import X, Xatom
from Xlib.protocol import event


def _viewable_child_at(window, root, x, y):
    for child in reversed(window.query_tree().children):
        try:
            if child.get_attributes().map_state != X.IsViewable:
                continue
            geometry = child.get_geometry()
            origin = child.translate_coords(root, 0, 0)
            left, top = -origin.x, -origin.y
            if left <= x < left + geometry.width and top <= y < top + geometry.height:
                return child
        except Exception:  # a window that went away meanwhile
            continue
    return None


def drop_file(conn, x, y, path, seconds=10.0):
    """Drops `path` at root coordinates (x, y); returns whether the target
    finished the drop, and whether it accepted it."""
    root = conn.screen().root
    atom = conn.intern_atom
    aware, enter, position, status, drop, finished = (
        atom(n) for n in ("XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished"))
    selection, copy, uri_list = (atom(n) for n in ("XdndSelection", "XdndActionCopy", "text/uri-list"))
    uri = ("file://" + urllib.parse.quote(path) + "\r\n").encode()

    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
    source.set_selection_owner(selection, X.CurrentTime)
    # The deepest window under the point that takes drops.
    target, window = None, root
    while window is not None:
        if window.get_full_property(aware, Xatom.ATOM) is not None:
            target = window
        window = _viewable_child_at(window, root, x, y)
    if target is None:
        return False, False

    def send(kind, data):
        target.send_event(event.ClientMessage(window=target, client_type=kind, data=(32, data)))
        conn.flush()

    accepted = False

    def answer(until):
        nonlocal accepted
        while time.time() < until:
            if conn.pending_events() == 0:
                time.sleep(0.005)
                continue
            e = conn.next_event()
            if e.type == X.ClientMessage and e.client_type == status:
                accepted = accepted or (e.data[1][1] & 1) != 0
            elif e.type == X.SelectionRequest:
                e.requestor.change_property(e.property, e.target, 8, uri)
                e.requestor.send_event(event.SelectionNotify(time=e.time, requestor=e.requestor,
                                                             selection=e.selection, target=e.target,
                                                             property=e.property))
                conn.flush()
            elif e.type == X.ClientMessage and e.client_type == finished:
                return True
        return False

    send(enter, [source.id, 5 << 24, uri_list, 0, 0])
    for step in range(8):
        send(position, [source.id, 0, ((x + step) << 16) | y, X.CurrentTime, copy])
        answer(time.time() + 0.15)
    send(drop, [source.id, 0, X.CurrentTime, 0, 0])
    done = answer(time.time() + seconds)
    source.destroy()
    conn.flush()
    return done, accepted
