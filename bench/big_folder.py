#!/usr/bin/env python3
"""Writes the files of a 20-year program folder, to be imported with `agx import`:
events.ics (plain events spread over the days of 2006 to 2025, each with a description, a
place, a category and an alarm the day records cannot hold, and weekly series) and, when asked,
contacts.vcf.

usage: bench/big_folder.py DIR [EVENTS] [SERIES] [CONTACTS]   (defaults 100000 2000 0)
"""
import datetime
import os
import sys


def events_file(path, events, series):
    first = datetime.date(2006, 1, 1)
    days = (datetime.date(2026, 1, 1) - first).days
    with open(path, "w", newline="") as out:
        out.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Agendix bench//Big folder//EN\r\n")
        for k in range(events):
            day = first + datetime.timedelta(days=k % days)
            hour = 7 + (k // days) % 14
            start = f"{day:%Y%m%d}T{hour:02d}{(k * 7) % 60:02d}00"
            end = f"{day:%Y%m%d}T{hour + 1:02d}{(k * 7) % 60:02d}00"
            out.write(
                f"BEGIN:VEVENT\r\nUID:bench-{k}@agendix.test\r\nDTSTAMP:20260101T000000Z\r\n"
                f"DTSTART:{start}\r\nDTEND:{end}\r\nSUMMARY:Event {k}\r\n"
                f"DESCRIPTION:Notes of event {k}\\nsecond line\r\nLOCATION:Room {k % 40}\r\n"
                f"CATEGORIES:Work\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Event {k}\r\n"
                f"TRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n")
        for k in range(series):
            day = first + datetime.timedelta(days=(k * 3) % days)
            out.write(
                f"BEGIN:VEVENT\r\nUID:bench-series-{k}@agendix.test\r\nDTSTAMP:20260101T000000Z\r\n"
                f"DTSTART:{day:%Y%m%d}T080000\r\nDTEND:{day:%Y%m%d}T083000\r\n"
                f"RRULE:FREQ=WEEKLY;COUNT=52\r\nSUMMARY:Series {k}\r\nLOCATION:Room {k % 40}\r\n"
                f"END:VEVENT\r\n")
        out.write("END:VCALENDAR\r\n")


def contacts_file(path, contacts):
    with open(path, "w", newline="") as out:
        for k in range(contacts):
            out.write(
                f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-contact-{k}@agendix.test\r\n"
                f"N:Surname{k};Name{k};;;\r\nFN:Name{k} Surname{k}\r\n"
                f"TEL;TYPE=CELL:+39 333 {k:07d}\r\nEMAIL:person{k}@example.com\r\n"
                f"ORG:Company {k % 100}\r\nEND:VCARD\r\n")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    events = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    series = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    contacts = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    os.makedirs(folder, exist_ok=True)
    events_file(os.path.join(folder, "events.ics"), events, series)
    if contacts:
        contacts_file(os.path.join(folder, "contacts.vcf"), contacts)


if __name__ == "__main__":
    main()
