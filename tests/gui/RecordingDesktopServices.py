#!/usr/bin/python3
"""The desktop's services on a private session bus, recording every call as one JSON line.

usage: RecordingDesktopServices.py LOG [notifications] [watcher]

notifications: org.freedesktop.Notifications, as a notification daemon serves it; the extra method
  org.agendix.Recorder.Invoke(id, action) plays the user picking an action on a notification.
watcher: org.kde.StatusNotifierWatcher, as a panel serves it, with a host registered.
Prints "ready" once the names are owned.
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
log = open(sys.argv[1], "a", buffering=1)


def record(**entry):
    log.write(json.dumps(entry) + "\n")


NOTIFICATIONS = "org.freedesktop.Notifications"
WATCHER = "org.kde.StatusNotifierWatcher"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.last = 0

    @dbus.service.method(NOTIFICATIONS, out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(NOTIFICATIONS, out_signature="ssss")
    def GetServerInformation(self):
        return ("recorder", "agendix tests", "1", "1.2")

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        if replaces:
            nid = int(replaces)
        else:
            self.last += 1
            nid = self.last
        record(call="notify", id=nid, replaces=int(replaces), app=str(app), summary=str(summary),
               body=str(body), actions=[str(a) for a in actions],
               desktop_entry=str(hints.get("desktop-entry", "")))
        return dbus.UInt32(nid)

    @dbus.service.method(NOTIFICATIONS, in_signature="u")
    def CloseNotification(self, nid):
        record(call="close", id=int(nid))
        self.NotificationClosed(nid, 3)

    @dbus.service.signal(NOTIFICATIONS, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.signal(NOTIFICATIONS, signature="us")
    def ActionInvoked(self, nid, action):
        pass

    @dbus.service.method("org.agendix.Recorder", in_signature="us")
    def Invoke(self, nid, action):
        record(call="invoke", id=int(nid), action=str(action))
        self.ActionInvoked(nid, action)
        self.NotificationClosed(nid, 2)


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        record(call="register", service=str(service), sender=str(sender))
        self.items.append(str(service))
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
        }


bus = dbus.SessionBus()
kept = []
if "notifications" in sys.argv[2:]:
    kept += [dbus.service.BusName(NOTIFICATIONS, bus), Notifications(bus)]
if "watcher" in sys.argv[2:]:
    kept += [dbus.service.BusName(WATCHER, bus), Watcher(bus)]
print("ready", flush=True)
GLib.MainLoop().run()
