#!/usr/bin/env python3
# Prints the URL-encoded body a browser posts for a page's form: the form whose action is the one
# given, its fields as the page fills them (text, hidden, date and number inputs, ticked boxes and
# radio buttons, each select's chosen option or its first, textareas), then each name=value given
# set over them. Files and buttons are not posted. Exits 1 when the page has no such form.
#
#   form_body.py <page file> <action path> [name=value ...]
import html.parser
import sys
import urllib.parse


class Form(html.parser.HTMLParser):
    def __init__(self, action):
        super().__init__(convert_charrefs=True)
        self.action, self.inside, self.found = action, False, False
        self.fields, self.select, self.first, self.area = [], None, None, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "form":
            self.inside = not self.found and urllib.parse.urlsplit(a.get("action") or "").path == self.action
            self.found = self.found or self.inside
        if not self.inside:
            return
        name = a.get("name")
        if tag == "input" and name:
            kind = (a.get("type") or "text").lower()
            if kind in ("submit", "button", "file", "image", "reset"):
                return
            if kind in ("checkbox", "radio") and "checked" not in a:
                return
            self.fields.append([name, a.get("value") or ("on" if kind in ("checkbox", "radio") else "")])
        elif tag == "select" and name:
            self.select, self.first = [name, None], None
        elif tag == "option" and self.select is not None:
            value = a.get("value") or ""
            if self.first is None:
                self.first = value
            if "selected" in a and self.select[1] is None:
                self.select[1] = value
        elif tag == "textarea" and name:
            self.area = [name, ""]

    def handle_data(self, data):
        if self.area is not None:
            self.area[1] += data

    def handle_endtag(self, tag):
        if tag == "form" and self.inside:
            self.inside = False
        elif tag == "select" and self.select is not None:
            self.fields.append([self.select[0], self.select[1] if self.select[1] is not None else (self.first or "")])
            self.select = None
        elif tag == "textarea" and self.area is not None:
            self.fields.append(self.area)
            self.area = None


def main():
    page, action, given = sys.argv[1], sys.argv[2], [kv.split("=", 1) for kv in sys.argv[3:]]
    form = Form(action)
    with open(page, encoding="utf-8", errors="replace") as f:
        form.feed(f.read())
    if not form.found:
        return 1
    fields = [f for f in form.fields if f[0] not in {k for k, _ in given}] + given
    print(urllib.parse.urlencode([tuple(f) for f in fields]))
    return 0


sys.exit(main())
