#!/usr/bin/python3
"""A small XDND drag source: drops files onto an X window, as a file manager
does. Usage: xdnd_drop.py WINDOW_ID X Y PATH...

WINDOW_ID is the target's X window (decimal or 0x hex); X and Y are root
coordinates inside it. Speaks XDND version 5 with the one type
text/uri-list: Enter, Position (waits for Status), Drop, then answers the
target's request for the selection and waits for Finished. Exits 0 when the
target accepted and finished the drop, 1 otherwise."""
import sys
import time
import urllib.parse

from Xlib import X, display, protocol


def atom(d, name):
    return d.intern_atom(name)


def uri_list(paths):
    return "".join("file://" + urllib.parse.quote(p) + "\r\n" for p in paths).encode()


def send(d, target, source, name, data):
    ev = protocol.event.ClientMessage(window=target, client_type=atom(d, name), data=(32, data))
    target.send_event(ev, event_mask=0)
    d.flush()


def wait_for(d, want, timeout):
    """Next event whose type (and client message type) is wanted; serves
    selection requests meanwhile. None on timeout."""
    end = time.time() + timeout
    while time.time() < end:
        while d.pending_events():
            ev = d.next_event()
            got = want(ev)
            if got:
                return ev
        time.sleep(0.01)
    return None


def main():
    if len(sys.argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    d = display.Display()
    target = d.create_resource_object("window", int(sys.argv[1], 0))
    x, y = int(sys.argv[2]), int(sys.argv[3])
    paths = sys.argv[4:]
    root = d.screen().root
    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent)
    uri_type = atom(d, "text/uri-list")
    selection = atom(d, "XdndSelection")
    now = X.CurrentTime
    payload = uri_list(paths)

    send(d, target, source, "XdndEnter", [source.id, 5 << 24, uri_type, 0, 0])
    status = None
    for _ in range(50):
        send(d, target, source, "XdndPosition", [source.id, 0, (x << 16) | y, now, atom(d, "XdndActionCopy")])
        status = wait_for(d, lambda e: e.type == X.ClientMessage and e.client_type == atom(d, "XdndStatus"), 0.2)
        if status:
            break
    if not status or not (status.data[1][1] & 1):
        print("xdnd_drop: the target did not accept the drop", file=sys.stderr)
        send(d, target, source, "XdndLeave", [source.id, 0, 0, 0, 0])
        return 1

    source.set_selection_owner(selection, now)
    send(d, target, source, "XdndDrop", [source.id, 0, now, 0, 0])

    def served_or_finished(ev):
        if ev.type == X.SelectionRequest and ev.selection == selection:
            ev.requestor.change_property(ev.property, ev.target, 8, payload)
            note = protocol.event.SelectionNotify(time=ev.time, requestor=ev.requestor, selection=ev.selection,
                                                  target=ev.target, property=ev.property)
            ev.requestor.send_event(note, event_mask=0)
            d.flush()
            return False
        return ev.type == X.ClientMessage and ev.client_type == atom(d, "XdndFinished")

    if not wait_for(d, served_or_finished, 10):
        print("xdnd_drop: the target never finished the drop", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
