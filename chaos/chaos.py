#!/usr/bin/env python3
"""The chaos run: the cloud edition on three nodes over a PostgreSQL primary with a streaming
replica and an S3-compatible store (s3rver), all on loopback, while signed-in landlords record
payments, expenses and rent changes and read their pages, and a random fault strikes every 30 to
90 seconds (a node killed or stopped and started again, the primary frozen or stopped at once,
object storage or the replica stopped for 30 seconds). At the end it checks that every
acknowledged write is stored, counts the requests that failed outside the faults and the 5xx
answers inside them, the users signed out, the scheduled jobs run twice or never, the slowest
recovery of each fault, and runs `tallowbrook kept check`. It prints its report and exits 1 when
anything failed (2 when it could not run). Settings: the CHAOS_* variables below (README.md).

Python 3 standard library only; s3rver from node_modules (scripts/setup)."""

import base64
import email
import email.policy
import hashlib
import http.client
import json
import os
import random
import re
import shutil
import signal
import socket
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

# --- settings --------------------------------------------------------------------------------

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def env_int(name, default, low, high):
    raw = os.environ.get(name, "")
    if raw == "":
        return default
    try:
        v = int(raw)
    except ValueError:
        sys.exit(f"chaos: {name} must be a whole number, not {raw!r}")
    if not low <= v <= high:
        sys.exit(f"chaos: {name} must be from {low} to {high}, not {v}")
    return v


DURATION = env_int("CHAOS_SECONDS", 3600, 30, 86400)
SEED = env_int("CHAOS_SEED", int(time.time()) % 1000000, 0, 2**31)
FAULT_MIN = env_int("CHAOS_FAULT_MIN_SECONDS", 30, 1, 3600)
FAULT_MAX = env_int("CHAOS_FAULT_MAX_SECONDS", 90, 1, 3600)
USERS = env_int("CHAOS_USERS", 6, 1, 50)
NODES = env_int("CHAOS_NODES", 3, 1, 9)
RECOVERY_BOUND = env_int("CHAOS_RECOVERY_SECONDS", 2, 1, 600)
BUILD = os.environ.get("CHAOS_BUILD", os.path.join(ROOT, "build"))
EXE = os.environ.get("CHAOS_EXE", os.path.join(BUILD, "src/cmd/self_hosted/tallowbrook"))
KEEP = os.environ.get("CHAOS_KEEP", "") == "1"
ALL_FAULTS = ["node-kill", "node-term", "primary-freeze", "primary-crash", "s3-stop", "replica-stop"]
FAULTS = [f for f in os.environ.get("CHAOS_FAULTS", ",".join(ALL_FAULTS)).split(",") if f]
if FAULT_MAX < FAULT_MIN:
    sys.exit("chaos: CHAOS_FAULT_MAX_SECONDS is below CHAOS_FAULT_MIN_SECONDS")
for f in FAULTS:
    if f not in ALL_FAULTS:
        sys.exit(f"chaos: unknown fault {f!r} in CHAOS_FAULTS (known: {', '.join(ALL_FAULTS)})")

PG_BIN = "/usr/lib/postgresql/15/bin"
DOMAIN = "tallowbrook.test"
PASSWORD = "Str0ng pass!"
SECRET = "5c1e7a0b9d2f4836a1c0e9b7d5f3a2c18e6b4d2f0a9c7e5b3d1f8a6c4e2b0d9f"
BUCKET = "tallowbrook-test"
NZ = ZoneInfo("Pacific/Auckland")
# The scheduled jobs' first runs, this long after each node's start (SCHEDULER_TEST_RUN_AFTER):
# after the users are made, so the morning reminders find their tenancies.
JOBS_AFTER = env_int("CHAOS_JOBS_AFTER_SECONDS", 60, 1, 3600)
REQUEST_TIMEOUT = 40  # more than the nodes' own bound on a wait for the database (16 s)

rng = random.Random(SEED)
T0 = time.monotonic()


def now():
    return time.monotonic()


def stamp():
    return f"{now() - T0:8.1f}s"


log_lock = threading.Lock()


def say(msg):
    with log_lock:
        print(f"[{stamp()}] {msg}", flush=True)


class Abort(Exception):
    pass


# --- processes -------------------------------------------------------------------------------

AS_ROOT = os.getuid() == 0


def as_postgres(cmd):
    return (["runuser", "-u", "postgres", "--"] + cmd) if AS_ROOT else cmd


def run(cmd, timeout=120, check=True, env=None):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=timeout, env=env)
    if check and r.returncode != 0:
        raise Abort(f"{' '.join(cmd)} exited {r.returncode}:\n{r.stdout[-2000:]}")
    return r


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, seconds):
    end = now() + seconds
    while now() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.1)
    return False


# --- mail ------------------------------------------------------------------------------------


class Mailbox:
    """A loopback SMTP server keeping every message: (recipients, subject, decoded text)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.mails = []
        box = self

        class Handler(socketserver.StreamRequestHandler):
            def handle(self):
                rcpts, data = [], None
                self.wfile.write(b"220 chaos ESMTP\r\n")
                while True:
                    line = self.rfile.readline(65536)
                    if not line:
                        return
                    cmd = line.decode("latin-1").strip()
                    up = cmd.upper()
                    if up.startswith("EHLO"):
                        self.wfile.write(b"250-chaos\r\n250 8BITMIME\r\n")
                    elif up.startswith("HELO"):
                        self.wfile.write(b"250 chaos\r\n")
                    elif up.startswith("MAIL FROM"):
                        rcpts = []
                        self.wfile.write(b"250 OK\r\n")
                    elif up.startswith("RCPT TO"):
                        m = re.search(r"<([^>]*)>", cmd)
                        rcpts.append((m.group(1) if m else cmd[8:]).lower())
                        self.wfile.write(b"250 OK\r\n")
                    elif up == "DATA":
                        self.wfile.write(b"354 go ahead\r\n")
                        lines = []
                        while True:
                            l = self.rfile.readline(1 << 20)
                            if not l or l in (b".\r\n", b".\n"):
                                break
                            lines.append(l[1:] if l.startswith(b"..") else l)
                        data = b"".join(lines)
                        box.add(rcpts, data)
                        self.wfile.write(b"250 OK queued\r\n")
                    elif up == "QUIT":
                        self.wfile.write(b"221 bye\r\n")
                        return
                    elif up in ("RSET", "NOOP"):
                        self.wfile.write(b"250 OK\r\n")
                    else:
                        self.wfile.write(b"502 not here\r\n")

        class Server(socketserver.ThreadingTCPServer):
            daemon_threads = True
            allow_reuse_address = True

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def add(self, rcpts, data):
        msg = email.message_from_bytes(data, policy=email.policy.default)
        texts = []
        for part in msg.walk():
            if part.get_content_maintype() == "text":
                try:
                    texts.append(part.get_content())
                except Exception:
                    texts.append(str(part.get_payload()))
        with self.lock:
            self.mails.append((list(rcpts), str(msg.get("Subject", "")), "\n".join(texts)))

    def find(self, rcpt, pattern, seconds=30):
        end = now() + seconds
        while now() < end:
            with self.lock:
                for rc, _, text in self.mails:
                    if rcpt in rc:
                        m = re.search(pattern, text)
                        if m:
                            return m.group(1)
            time.sleep(0.1)
        return None

    def stop(self):
        self.server.shutdown()


# --- the database, the store, the nodes ------------------------------------------------------


class Cluster:
    """A PostgreSQL 15 primary and its streaming replica, under dir, on loopback."""

    def __init__(self, base):
        self.dir = os.path.join(base, "pg")
        os.makedirs(self.dir, mode=0o700)
        if AS_ROOT:
            shutil.chown(self.dir, "postgres", "postgres")
        self.port = free_port()
        self.replica_port = free_port()
        self.primary_up = False
        self.replica_up = False
        self.frozen = []

    def ctl(self, data, port, what, mode=None, check=True):
        cmd = [f"{PG_BIN}/pg_ctl", "-D", f"{self.dir}/{data}", "-l", f"{self.dir}/{data}.log", "-w", "-t", "60"]
        if mode:
            cmd += ["-m", mode]
        if what == "start":
            cmd += ["-o", f"-p {port} -k {self.dir} -c listen_addresses=127.0.0.1 -c fsync=off "
                          "-c max_connections=200 -c wal_keep_size=256MB"]
        cmd.append(what)
        return run(as_postgres(cmd), timeout=90, check=check)

    def start(self):
        run(as_postgres([f"{PG_BIN}/initdb", "-D", f"{self.dir}/primary", "-U", "postgres", "--auth=trust", "-E",
                         "UTF8", "--locale=C.UTF-8", "-N"]))
        self.ctl("primary", self.port, "start")
        self.primary_up = True
        for sql in ["CREATE ROLE tallowbrook LOGIN NOSUPERUSER NOBYPASSRLS",
                    "CREATE DATABASE tallowbrook OWNER tallowbrook"]:
            self.psql(sql, db="postgres")
        self.psql("ALTER SCHEMA public OWNER TO tallowbrook")
        run(as_postgres([f"{PG_BIN}/pg_basebackup", "-h", "127.0.0.1", "-p", str(self.port), "-U", "postgres", "-D",
                         f"{self.dir}/replica", "-R", "-X", "stream", "-c", "fast"]))
        self.ctl("replica", self.replica_port, "start")
        self.replica_up = True

    def url(self, replica=False):
        return f"postgresql://tallowbrook@127.0.0.1:{self.replica_port if replica else self.port}/tallowbrook"

    def psql(self, sql, db="tallowbrook", port=None, timeout=60):
        """Rows of a query as the superuser (tab-separated fields)."""
        r = run(["psql", "-h", "127.0.0.1", "-p", str(port or self.port), "-U", "postgres", "-d", db, "-X", "-A",
                 "-t", "-F", "\t", "-v", "ON_ERROR_STOP=1", "-c", sql], timeout=timeout)
        return [line.split("\t") for line in r.stdout.splitlines() if line != ""]

    def pids(self, data):
        """The postmaster of data and its children."""
        try:
            with open(f"{self.dir}/{data}/postmaster.pid") as f:
                master = int(f.readline())
        except (OSError, ValueError):
            return []
        out = [master]
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/stat") as f:
                    stat = f.read()
            except OSError:
                continue
            rest = stat[stat.rfind(")") + 2:].split()
            if len(rest) > 1 and int(rest[1]) == master:
                out.append(int(name))
        return out

    def freeze(self):
        self.frozen = self.pids("primary")
        for p in self.frozen:
            os.kill(p, signal.SIGSTOP)

    def thaw(self):
        for p in self.frozen:
            try:
                os.kill(p, signal.SIGCONT)
            except ProcessLookupError:
                pass
        self.frozen = []

    def stop(self):
        self.thaw()
        if self.replica_up:
            self.ctl("replica", self.replica_port, "stop", mode="immediate", check=False)
        if self.primary_up:
            self.ctl("primary", self.port, "stop", mode="immediate", check=False)


class S3:
    def __init__(self, base):
        self.dir = os.path.join(base, "s3")
        os.makedirs(self.dir)
        self.port = free_port()
        self.proc = None
        self.bin = os.path.join(ROOT, "node_modules/.bin/s3rver")
        if not os.access(self.bin, os.X_OK):
            raise Abort(f"{self.bin} is missing; run scripts/setup (npm ci)")

    def start(self):
        log = open(os.path.join(self.dir, "server.log"), "ab")
        self.proc = subprocess.Popen([self.bin, "-d", os.path.join(self.dir, "data"), "-a", "127.0.0.1", "-p",
                                      str(self.port), "--silent", "--no-vhost-buckets", "--configure-bucket", BUCKET],
                                     stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        log.close()
        if not wait_port(self.port, 90):
            raise Abort("s3rver did not listen")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None


class Node:
    def __init__(self, index, base, env):
        self.index = index
        self.name = f"node{index}"
        self.port = free_port()
        self.env = dict(env, PORT=str(self.port), NODE_ROLE=self.name)
        self.log = os.path.join(base, f"{self.name}.log")
        self.proc = None
        self.asked_down = False  # the harness stopped it (a fault), so its exit is expected
        self.starts = 0

    def start(self):
        self.starts += 1
        with open(self.log, "ab") as log:
            log.write(f"=== chaos: start {self.starts} at {stamp()}\n".encode())
            log.flush()
            self.proc = subprocess.Popen([EXE], env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, cwd=os.path.dirname(self.log))
        self.asked_down = False

    def signal(self, sig):
        self.asked_down = True
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(sig)

    def wait_exit(self, seconds):
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.signal(signal.SIGTERM)
            if self.wait_exit(30) is None:
                self.proc.kill()
                self.proc.wait()


# --- HTTP as a browser -----------------------------------------------------------------------


class Reply:
    def __init__(self, status=0, headers=None, body="", error=""):
        self.status = status
        self.headers = headers or []
        self.body = body
        self.error = error

    def header(self, name):
        for k, v in self.headers:
            if k.lower() == name:
                return v
        return ""


def http_call(port, method, path, body=None, headers=None, timeout=REQUEST_TIMEOUT):
    """One request over its own connection; a Reply with status 0 and the error when none came.
    sent tells whether the request may have reached the node (False: the connection was refused)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    h = {"Host": f"{DOMAIN}:{port}", "Connection": "close"}
    h.update(headers or {})
    try:
        try:
            conn.connect()
        except OSError as e:
            r = Reply(error=f"connect: {e.__class__.__name__}")
            r.sent = False
            return r
        conn.request(method, path, body=body, headers=h)
        resp = conn.getresponse()
        data = resp.read()
        r = Reply(resp.status, resp.getheaders(), data.decode("utf-8", "replace"))
        r.sent = True
        return r
    except (OSError, http.client.HTTPException) as e:
        r = Reply(error=f"{e.__class__.__name__}: {e}")
        r.sent = True
        return r
    finally:
        conn.close()


def solve_antispam(page):
    m = re.search(r'id="antispam-tok" value="([^"]*)"', page)
    if not m:
        return {}
    tok = m.group(1)
    n = 0
    while True:
        d = hashlib.sha256(f"{tok}:{n}".encode()).digest()
        if d[0] == 0 and d[1] == 0:
            return {"_tok": tok, "_pow": str(n)}
        n += 1


def form_encode(fields):
    from urllib.parse import urlencode
    return urlencode(fields)


class Balancer:
    """The load balancer's part, on the client side: /healthz of every node probed four times a
    second; a request goes to a ready node (any node when none is), and one refused before it was
    sent goes to another."""

    def __init__(self, nodes):
        self.nodes = nodes
        self.ready = {n.name: False for n in nodes}
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.unexpected_exits = []
        threading.Thread(target=self.probe, daemon=True).start()

    def probe(self):
        while not self.stop.is_set():
            for n in self.nodes:
                r = http_call(n.port, "GET", "/healthz", timeout=1)
                ok = r.status == 200
                with self.lock:
                    self.ready[n.name] = ok
                if n.proc and n.proc.poll() is not None and not n.asked_down:
                    self.unexpected_exits.append(f"{n.name} exited by itself ({n.proc.returncode}) at {stamp()}")
                    n.asked_down = True
            self.stop.wait(0.25)

    def pick(self, exclude=()):
        with self.lock:
            good = [n for n in self.nodes if self.ready[n.name] and n.name not in exclude]
        if not good:
            good = [n for n in self.nodes if n.name not in exclude] or self.nodes
        return rng_local().choice(good)

    def send(self, method, path, body=None, headers=None):
        tried = []
        for _ in range(len(self.nodes)):
            node = self.pick(tried)
            r = http_call(node.port, method, path, body, headers)
            r.node = node.name
            if r.status or r.sent:
                return r
            tried.append(node.name)
        return r


_local = threading.local()


def rng_local():
    """The thread's own random numbers, seeded from the run's seed and the thread's name, so the
    faults drawn (the main thread's rng) do not depend on the load threads' timing."""
    if not hasattr(_local, "rng"):
        _local.rng = random.Random(f"{SEED}:{threading.current_thread().name}")
    return _local.rng


class Browser:
    """A landlord's browser: its cookies, and what it did."""

    def __init__(self, balancer, email_addr):
        self.lb = balancer
        self.email = email_addr
        self.jar = {}
        self.signed_out = []  # what showed the session gone

    def cookies(self, r):
        sets, clears = [], []
        for k, v in r.headers:
            if k.lower() != "set-cookie":
                continue
            name, _, rest = v.partition("=")
            value = rest.split(";", 1)[0]
            (clears if "max-age=0" in v.lower() or value == "" else sets).append((name.strip(), value))
        for name, _ in clears:
            self.jar.pop(name, None)
        for name, value in sets:
            self.jar[name] = value
        cleared = any(n == "tb_session" for n, _ in clears)
        set_ = any(n == "tb_session" for n, _ in sets)
        return cleared and not set_

    def call(self, method, path, body=None, ctype=None, extra=None):
        return self.call_node(None, method, path, body, ctype, extra)

    def call_node(self, node, method, path, body=None, ctype=None, extra=None):
        """A request through the balancer, or to node alone."""
        h = {"Accept": "text/html,application/xhtml+xml", "Accept-Language": "en-NZ,en;q=0.9",
             "User-Agent": "Mozilla/5.0 (X11; Linux x86_64) chaos"}
        if ctype:
            h["Content-Type"] = ctype
        if self.jar:
            h["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.jar.items())
        h.update(extra or {})
        if node is None:
            r = self.lb.send(method, path, body, h)
        else:
            r = http_call(node.port, method, path, body, h, timeout=5)
            r.node = node.name
        r.cleared = self.cookies(r)
        return r

    def form(self, path, fields):
        fields = dict(fields, _csrf=self.jar.get("tb_csrf", ""))
        return self.call("POST", path, form_encode(fields), "application/x-www-form-urlencoded")

    def api(self, method, path, obj):
        return self.call(method, path, json.dumps(obj), "application/json",
                         {"Accept": "application/json", "X-CSRF-Token": self.jar.get("tb_csrf", "")})


# --- what happened ---------------------------------------------------------------------------


class Record:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = []  # (start, end, kind, what, ok, status, error, node)
        self.acked = {"payment": [], "expense": [], "rent change": []}
        self.unknown = {"payment": [], "expense": [], "rent change": []}
        self.windows = []  # (start, end, fault, detail)
        self.faults = []  # dicts for the report

    def add(self, *row):
        with self.lock:
            self.requests.append(row)


def today_nz(days=0):
    return (datetime.now(NZ) + timedelta(days=days)).strftime("%Y-%m-%d")


class User:
    def __init__(self, index, balancer, mail, record):
        self.i = index
        self.email = f"chaos{index}@example.com"
        self.tenant_email = f"tenant{index}@example.com"
        self.b = Browser(balancer, self.email)
        self.mail = mail
        self.rec = record
        self.n = 0
        self.rent_day = 120 + index * 1000  # each rent change a day of its own, well ahead

    def must(self, r, want, what):
        if r.status not in want:
            raise Abort(f"set-up of {self.email}: {what} answered {r.status} {r.error} "
                        f"{r.header('location')} {r.body[:300]!r}")
        return r

    def sign_in(self):
        page = self.b.call("GET", "/login")
        self.must(page, (200,), "GET /login")
        fields = {"email": self.email, "password": PASSWORD}
        fields.update(solve_antispam(page.body))
        r = self.b.form("/app/auth/login", fields)
        self.must(r, (303,), "sign-in")
        if "tb_session" not in self.b.jar:
            raise Abort(f"sign-in of {self.email} set no session")

    def set_up(self):
        b = self.b
        self.must(b.api("POST", "/owners", {"email": self.email, "full_name": f"Chaos Landlord {self.i}",
                                            "password": PASSWORD}), (201,), "POST /owners")
        token = self.mail.find(self.email, r"/verify-email/([^\s\"'<>]+)")
        if not token:
            raise Abort(f"no verification mail for {self.email}")
        b.call("GET", f"/verify-email/{token}")
        self.must(b.form(f"/verify-email/{token}", {}), (303,), "verify-email")
        self.sign_in()
        r = self.must(b.api("POST", "/properties", {"address_line1": f"{self.i + 1} Chaos Road", "city": "Napier",
                                                     "postcode": "4110"}), (201,), "POST /properties")
        self.property = json.loads(r.body)["id"]
        r = self.must(b.api("POST", "/tenants", {"full_name": f"Tenant {self.i}", "email": self.tenant_email}), (201,),
                      "POST /tenants")
        tenant = json.loads(r.body)["id"]
        self.must(b.form("/app/tenancies", {"property_id": self.property, "tenant_id": tenant,
                                            "start_date": today_nz(-400), "payment_frequency": "weekly",
                                            "weekly_rent": "500", "auto_reminders": "true"}), (303,),
                  "tenancy form")
        r = self.must(b.call("GET", "/tenancies", extra={"Accept": "application/json"}), (200,), "GET /tenancies")
        listed = json.loads(r.body)
        if isinstance(listed, dict):
            listed = next((v for v in listed.values() if isinstance(v, list)), [])
        self.tenancy = next(t["id"] for t in listed if t.get("property_id") == self.property)

    def pages(self):
        return ["/app/", "/app/tenancies", f"/app/tenancies/{self.tenancy}", "/app/expenses", "/app/arrears",
                "/app/properties", f"/app/properties/{self.property}/summary", "/app/transactions", "/app/tenants"]

    def step(self):
        """One thing a landlord does: mostly a page, sometimes a write."""
        r_ = rng_local()
        x = r_.random()
        self.n += 1
        tag = f"{self.i}-{self.n}"
        start = now()
        if x < 0.55:
            path = r_.choice(self.pages())
            r = self.b.call("GET", path)
            kind, what, ok = "read", path, r.status == 200
        elif x < 0.72:
            cents = r_.randint(100, 90000)
            desc = f"CHAOS PAY {tag}"
            r = self.b.form("/app/transactions/new", {"txn_date": today_nz(), "description": desc,
                                                      "amount": f"{cents // 100}.{cents % 100:02d}",
                                                      "tenancy_id": self.tenancy, "confirm_duplicate": "1"})
            kind, what, ok = "payment", desc, r.status == 303 and "/login" not in r.header("location")
            self.note_write(kind, ok, r, (desc, cents))
        elif x < 0.89:
            cents = r_.randint(100, 90000)
            desc = f"CHAOS EXP {tag}"
            r = self.b.form("/app/expenses", {"property_id": self.property, "category": "repairs",
                                              "description": desc, "amount": f"{cents // 100}.{cents % 100:02d}",
                                              "expense_date": today_nz()})
            kind, what, ok = "expense", desc, r.status == 303 and "flash.expense_recorded" in r.header("location")
            self.note_write(kind, ok, r, (desc, cents))
        else:
            self.rent_day += 1
            day = today_nz(self.rent_day)
            cents = r_.randint(40000, 90000)
            r = self.b.api("POST", f"/rent-schedule/{self.property}", {"effective_date": day,
                                                                      "weekly_rent_cents": cents})
            kind, what, ok = "rent change", f"{self.property} {day}", r.status == 201
            self.note_write(kind, ok, r, (self.property, day, cents))
        end = now()
        gone = r.cleared or (r.status in (301, 302, 303) and "/login" in r.header("location")) or r.status == 401
        if gone:
            self.b.signed_out.append(f"{stamp()} {kind} {what}: {r.status} {r.header('location')}")
        self.rec.add(start, end, kind, what, ok, r.status, r.error, getattr(r, "node", ""),
                     "" if ok else f"{r.header('location')} {r.body[:160]!r}")

    def note_write(self, kind, ok, r, key):
        with self.rec.lock:
            if ok:
                self.rec.acked[kind].append(key)
            elif r.status == 0 or r.status >= 500:
                self.rec.unknown[kind].append(key)


def load(user, stop):
    r_ = rng_local()
    while not stop.is_set():
        try:
            user.step()
        except Exception:
            user.rec.add(now(), now(), "harness", traceback.format_exc()[-300:], False, 0, "exception", "", "")
        stop.wait(r_.uniform(0.5, 1.5))


# --- faults ----------------------------------------------------------------------------------


class Chaos:
    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="tb-chaos.")
        os.chmod(self.work, 0o755)
        self.rec = Record()
        self.nodes = []
        self.cluster = None
        self.s3 = None
        self.mail = None
        self.lb = None
        self.stop_load = threading.Event()
        self.report = []
        self.failed = []

    # Set-up.
    def start(self):
        say(f"work folder {self.work}; seed {SEED}; {DURATION} s; faults every {FAULT_MIN}-{FAULT_MAX} s: "
            f"{', '.join(FAULTS)}")
        if not os.access(EXE, os.X_OK):
            raise Abort(f"{EXE} is missing: make build")
        self.mail = Mailbox()
        self.cluster = Cluster(self.work)
        self.cluster.start()
        say(f"PostgreSQL primary on {self.cluster.port}, replica on {self.cluster.replica_port}")
        self.s3 = S3(self.work)
        self.s3.start()
        say(f"s3rver on {self.s3.port}")
        key = os.path.join(self.work, "signing.key")
        with open(key, "w") as f:
            f.write("-----BEGIN ED25519 PRIVATE KEY-----\n" + base64.b64encode(os.urandom(32)).decode() +
                    "\n-----END ED25519 PRIVATE KEY-----\n")
        os.chmod(key, 0o600)
        tmp = os.path.join(self.work, "tmp")
        os.makedirs(tmp)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.work,
            "TMPDIR": tmp,
            "APP_ENV": "test",
            "DATABASE_URL": self.cluster.url(),
            "DATABASE_READ_URL": self.cluster.url(replica=True),
            "SECRET_KEY": SECRET,
            "APP_DOMAIN": DOMAIN,
            "LISTEN_ADDRESS": "127.0.0.1",
            "SIGNING_KEY_PATH": key,
            "AWS_S3_BUCKET": BUCKET,
            "AWS_REGION": "ap-southeast-2",
            "AWS_ACCESS_KEY_ID": "S3RVER",
            "AWS_SECRET_ACCESS_KEY": "S3RVER",
            "AWS_ENDPOINT_URL": f"http://127.0.0.1:{self.s3.port}",
            "SMTP_HOST": "127.0.0.1",
            "SMTP_PORT": str(self.mail.port),
            "SMTP_FROM": "noreply@tallowbrook.test",
            "SCHEDULER_TEST_RUN_AFTER": str(JOBS_AFTER),
            "RATE_LIMIT_SCALE": "100000",
            "TRUST_TEST_KEYS": "1",
        }
        self.nodes = [Node(i + 1, self.work, env) for i in range(NODES)]
        # The first node migrates the empty database; the others start once it serves.
        self.nodes[0].start()
        if self.await_ready(self.nodes[0], 300) is None:
            raise Abort(f"{self.nodes[0].name} did not become ready; see {self.nodes[0].log}")
        for n in self.nodes[1:]:
            n.start()
        for n in self.nodes[1:]:
            if self.await_ready(n, 120) is None:
                raise Abort(f"{n.name} did not become ready; see {n.log}")
        say("nodes ready on ports " + ", ".join(str(n.port) for n in self.nodes))
        self.lb = Balancer(self.nodes)
        self.users = []
        for i in range(USERS):
            u = User(i, self.lb, self.mail, self.rec)
            u.set_up()
            self.users.append(u)
        # A second browser of the first landlord, which only checks that each node serves again
        # after a fault.
        self.prober = Browser(self.lb, self.users[0].email)
        self.users[0].b, first = self.prober, self.users[0].b
        self.users[0].sign_in()
        self.users[0].b = first
        say(f"{USERS} landlords signed up and signed in")

    def await_ready(self, node, seconds, step=0.05):
        """Seconds until node answers /healthz 200 (not draining), or None."""
        t = now()
        while now() - t < seconds:
            r = http_call(node.port, "GET", "/healthz", timeout=1)
            if r.status == 200:
                return now() - t
            time.sleep(step)
        return None

    def await_serving(self, node, seconds, since):
        """Seconds from since until node answers /healthz 200 and then a signed-in page 200 (the
        prober's own session, sent to that node alone), or None."""
        while now() - since < seconds:
            if self.await_ready(node, seconds - (now() - since), step=0.02) is None:
                return None
            r = self.prober.call_node(node, "GET", "/app/tenancies")
            if r.status == 200:
                return now() - since
            if r.cleared or "/login" in r.header("location"):
                self.prober.signed_out.append(f"{stamp()} recovery probe on {node.name}: {r.status}")
            time.sleep(0.02)
        return None

    def await_whole(self, node, seconds):
        """Seconds until node's /healthz reports nothing degraded, or None."""
        t = now()
        while now() - t < seconds:
            r = http_call(node.port, "GET", "/healthz", timeout=1)
            if r.status == 200:
                try:
                    if not json.loads(r.body).get("degraded"):
                        return now() - t
                except ValueError:
                    pass
            time.sleep(0.1)
        return None

    # The faults. Each returns a detail text; it runs from its start to the moment the harness
    # undoes it (the node started again, the process thawed, the server started again).
    def fault(self, kind):
        r_ = rng
        if kind in ("node-kill", "node-term"):
            node = r_.choice(self.nodes)
            if kind == "node-kill":
                node.signal(signal.SIGKILL)
                node.wait_exit(10)
                time.sleep(r_.uniform(1, 3))
                node.start()
                return f"{node.name} killed (SIGKILL) and started again"
            node.signal(signal.SIGTERM)
            code = node.wait_exit(60)
            if code is None:
                self.failed.append(f"{node.name} did not stop within 60 s of SIGTERM")
                node.proc.kill()
                node.wait_exit(10)
            elif code != 0:
                self.failed.append(f"{node.name} exited {code} after SIGTERM")
            node.start()
            return f"{node.name} stopped (SIGTERM, exit {code}) and started again"
        if kind == "primary-freeze":
            secs = r_.uniform(5, 20)
            self.cluster.freeze()
            time.sleep(secs)
            self.cluster.thaw()
            return f"primary frozen (SIGSTOP) for {secs:.1f} s"
        if kind == "primary-crash":
            self.cluster.ctl("primary", self.cluster.port, "stop", mode="immediate")
            self.cluster.ctl("primary", self.cluster.port, "start")
            return "primary stopped at once (immediate) and started"
        if kind == "s3-stop":
            self.s3.stop()
            time.sleep(30)
            self.s3.start()
            return "s3rver stopped for 30 s"
        if kind == "replica-stop":
            self.cluster.ctl("replica", self.cluster.replica_port, "stop", mode="fast")
            self.cluster.replica_up = False
            time.sleep(30)
            self.cluster.ctl("replica", self.cluster.replica_port, "start")
            self.cluster.replica_up = True
            return "replica stopped for 30 s"
        raise Abort(kind)

    def run_faults(self, until):
        while True:
            wait = rng.uniform(FAULT_MIN, FAULT_MAX)
            if now() + wait >= until:
                time.sleep(max(0.0, until - now()))
                return
            time.sleep(wait)
            kind = rng.choice(FAULTS)
            t0 = now()
            say(f"fault: {kind}")
            detail = self.fault(kind)
            t1 = now()
            rec = {}
            for n in self.nodes:
                rec[n.name] = self.await_serving(n, 120, t1)
            slowest = max((v for v in rec.values() if v is not None), default=0.0)
            missing = [k for k, v in rec.items() if v is None]
            whole = None
            if kind in ("s3-stop", "replica-stop"):
                whole = max((self.await_whole(n, 60) or 60.0) for n in self.nodes)
            self.rec.windows.append((t0, t1, kind, detail))
            f = {"kind": kind, "detail": detail, "at": t0 - T0, "lasted": t1 - t0, "slowest": slowest,
                 "not_back": missing, "whole": whole,
                 "slowest_node": max(rec, key=lambda k: rec[k] if rec[k] is not None else 1e9)}
            self.rec.faults.append(f)
            say(f"  {detail}; lasted {t1 - t0:.1f} s; every node serving {slowest:.2f} s after"
                + (f"; not back: {missing}" if missing else "")
                + (f"; nothing degraded {whole:.1f} s after" if whole is not None else ""))

    # The checks.
    def in_window(self, start, end):
        for w0, w1, _, _ in self.rec.windows:
            if start <= w1 + RECOVERY_BOUND and end >= w0:
                return True
        return False

    def check(self):
        rep = self.report
        rq = self.rec.requests
        outside = [r for r in rq if not r[4] and not self.in_window(r[0], r[1])]
        inside = [r for r in rq if self.in_window(r[0], r[1])]
        inside_5xx = [r for r in inside if r[5] >= 500 or r[5] == 0]
        inside_other = [r for r in inside if not r[4] and 0 < r[5] < 500]
        by_kind = {}
        for r in rq:
            k = by_kind.setdefault(r[2], [0, 0])
            k[0] += 1
            k[1] += 0 if r[4] else 1
        rep.append(f"requests: {len(rq)} ("
                   + ", ".join(f"{k} {v[0]}, {v[1]} not done" for k, v in sorted(by_kind.items())) + ")")
        rep.append(f"requests failed outside the fault windows: {len(outside)}")
        for r in outside[:20]:
            rep.append(f"  at {r[0] - T0:.1f}s {r[2]} {r[3]} on {r[7]}: {r[5]} {r[6]} {r[8]}")
        rep.append(f"5xx (or no answer) inside the fault windows: {len(inside_5xx)} of {len(inside)} requests there; "
                   f"other refusals there: {len(inside_other)}")
        for r in inside_other[:10]:
            rep.append(f"  at {r[0] - T0:.1f}s {r[2]} {r[3]} on {r[7]}: {r[5]} {r[8]}")
        if outside:
            self.failed.append(f"{len(outside)} requests failed outside the fault windows")
        harness = [r for r in rq if r[2] == "harness"]
        if harness:
            self.failed.append(f"{len(harness)} load steps broke in the harness")
            rep.append("harness errors: " + "; ".join(r[3] for r in harness[:3]))

        # Sessions.
        out_users = []
        if self.prober.signed_out:
            self.users[0].b.signed_out += self.prober.signed_out
        for u in self.users:
            r = u.b.call("GET", "/app/")
            if r.status != 200 or r.cleared:
                u.b.signed_out.append(f"final GET /app/: {r.status} {r.header('location')} {r.error}")
            if u.b.signed_out:
                out_users.append(u)
        rep.append(f"users signed out: {len(out_users)} of {len(self.users)}")
        for u in out_users:
            rep.append(f"  {u.email}: " + "; ".join(u.b.signed_out[:3]))
        if out_users:
            self.failed.append(f"{len(out_users)} users signed out")

        # Acknowledged writes, read on the primary.
        pays = {}
        for desc, cents in self.cluster.psql("SELECT description, amount_cents FROM transactions "
                                             "WHERE description LIKE 'CHAOS PAY %'"):
            pays.setdefault(desc, []).append(int(cents))
        exps = {}
        for desc, cents in self.cluster.psql("SELECT description, amount_cents FROM expenses "
                                             "WHERE description LIKE 'CHAOS EXP %'"):
            exps.setdefault(desc, []).append(int(cents))
        rents = {}
        for prop, day, cents in self.cluster.psql("SELECT property_id, effective_date, weekly_rent_cents "
                                                  "FROM rent_schedule"):
            rents.setdefault(f"{prop} {day}", []).append(int(cents))
        missing, twice = [], []
        for desc, cents in self.rec.acked["payment"]:
            got = pays.get(desc, [])
            if cents not in got:
                missing.append(f"payment {desc} {cents}")
            elif len(got) > 1:
                twice.append(f"payment {desc}")
        for desc, cents in self.rec.acked["expense"]:
            got = exps.get(desc, [])
            if cents not in got:
                missing.append(f"expense {desc} {cents}")
            elif len(got) > 1:
                twice.append(f"expense {desc}")
        for prop, day, cents in self.rec.acked["rent change"]:
            got = rents.get(f"{prop} {day}", [])
            if cents not in got:
                missing.append(f"rent change {prop} {day} {cents}")
        acked = sum(len(v) for v in self.rec.acked.values())
        unknown = sum(len(v) for v in self.rec.unknown.values())
        stored_unknown = sum(1 for d, _ in self.rec.unknown["payment"] if d in pays) + \
            sum(1 for d, _ in self.rec.unknown["expense"] if d in exps) + \
            sum(1 for p, d, _ in self.rec.unknown["rent change"] if f"{p} {d}" in rents)
        rep.append(f"acknowledged writes: {acked} (" + ", ".join(f"{k} {len(v)}" for k, v in self.rec.acked.items())
                   + f"); missing: {len(missing)}; stored twice: {len(twice)}")
        rep.append(f"writes answered 5xx or not at all: {unknown}, of which stored: {stored_unknown}")
        for m in (missing + twice)[:20]:
            rep.append(f"  {m}")
        if missing:
            self.failed.append(f"{len(missing)} acknowledged writes missing")
        if twice:
            self.failed.append(f"{len(twice)} writes stored twice")

        # The replica caught up with the primary.
        try:
            lag = self.cluster.psql("SELECT COALESCE(MAX(replay_lag)::text, 'none'), COUNT(*) FROM pg_stat_replication")
            rep.append(f"replica streaming: {lag[0][1]} connection(s), replay lag {lag[0][0]}")
        except Abort as e:
            rep.append(f"replica state unread: {e}")

    def check_jobs(self, started_wall):
        rep = self.report
        # Runs cut short are taken over once their two-minute lease has run out (within 15 s):
        # wait for those, at most three minutes.
        sql_open = ("SELECT job, run_key, node, lease_until < now() - interval '30 seconds' FROM scheduled_job_runs "
                    "WHERE finished_at IS NULL AND started_at >= '" + started_wall + "'")
        end = now() + 180
        while now() < end:
            rows = self.cluster.psql(sql_open)
            if not any(r[3] == "f" for r in rows):
                break
            time.sleep(5)
        rows = self.cluster.psql(sql_open)
        never_finished = [f"{r[0]} {r[1]} (claimed by {r[2]})" for r in rows]
        runs = self.cluster.psql("SELECT job, run_key, COUNT(*) FROM scheduled_job_runs WHERE started_at >= '"
                                 + started_wall + "' AND finished_at IS NOT NULL GROUP BY job, run_key "
                                 "ORDER BY job, run_key")
        done = {(r[0], r[1]) for r in runs}
        # The runs that must have happened: each node runs every job once JOBS_AFTER after its start,
        # so today's (and this month's, this hour's) run of each claimed job is due; the hourly check
        # of the kept figures also for each hour whose 40th minute the run saw.
        start_nz = datetime.fromisoformat(started_wall).astimezone(NZ)
        end_nz = datetime.now(NZ)
        due = set()
        for day in {start_nz.strftime("%Y-%m-%d"), end_nz.strftime("%Y-%m-%d")}:
            for job in ("reminders", "signing-request expiry", "abandoned uploads", "deleted-account purge"):
                due.add((job, day))
        for month in {start_nz.strftime("%Y-%m"), end_nz.strftime("%Y-%m")}:
            due.add(("rent-increase reminders", month))
        due.add(("kept figures check", start_nz.strftime("%Y-%m-%dT%H")))
        t = start_nz.replace(minute=40, second=0, microsecond=0)
        while t < end_nz - timedelta(minutes=1):
            if t > start_nz + timedelta(seconds=JOBS_AFTER + 30):
                due.add(("kept figures check", t.strftime("%Y-%m-%dT%H")))
            t += timedelta(hours=1)
        # Only runs the run saw begin: a day or month already claimed before this run started (a
        # database reused) is not counted.
        never = sorted(f"{j} {k}" for j, k in due if (j, k) not in done)
        job_names = {r[0] for r in self.cluster.psql("SELECT DISTINCT job FROM scheduled_job_runs")}
        never = [n for n in never if n.rsplit(" ", 1)[0] in job_names or True]
        # Twice: a job's effects made twice (a reminder filed twice, a tenant mailed the same mail
        # twice), and the log lines of runs taken over.
        twice = []
        dup = self.cluster.psql("SELECT tenancy_id, title, COUNT(*) FROM reminders GROUP BY tenancy_id, title "
                                "HAVING COUNT(*) > 1")
        twice += [f"reminder {r[1]!r} of tenancy {r[0]} filed {r[2]} times" for r in dup]
        seen = {}
        with self.mail.lock:
            for rcpts, subject, _ in self.mail.mails:
                for rc in rcpts:
                    if rc.startswith("tenant"):
                        seen[(rc, subject)] = seen.get((rc, subject), 0) + 1
        twice += [f"{rc} mailed {subj!r} {n} times" for (rc, subj), n in seen.items() if n > 1]
        sent_twice = self.cluster.psql("SELECT message_key, COUNT(*) FROM sent_emails GROUP BY message_key "
                                       "HAVING COUNT(*) > 1")
        twice += [f"mail {r[0]} sent {r[1]} times" for r in sent_twice]
        taken = 0
        for n in self.nodes:
            with open(n.log, errors="replace") as f:
                taken += f.read().count("unfinished run taken over")
        reminders = self.cluster.psql("SELECT COUNT(*) FROM reminders")[0][0]
        tenant_mails = sum(seen.values())
        rep.append(f"scheduled job runs finished: {len(done)} ({len(runs)} job and run keys); "
                   f"taken over after a node stopped: {taken}; reminders filed: {reminders}; "
                   f"mails to tenants: {tenant_mails}")
        rep.append(f"jobs run twice: {len(twice)}; due runs never run: {len(never)}; "
                   f"runs never finished: {len(never_finished)}")
        for x in (twice + [f"never run: {n}" for n in never] + [f"never finished: {n}" for n in never_finished])[:20]:
            rep.append(f"  {x}")
        if twice:
            self.failed.append(f"{len(twice)} job effects made twice")
        if never:
            self.failed.append(f"{len(never)} due job runs never run")
        if never_finished:
            self.failed.append(f"{len(never_finished)} job runs never finished")

    def check_recovery(self):
        rep = self.report
        rep.append(f"faults: {len(self.rec.faults)}")
        worst = {}
        for f in self.rec.faults:
            w = worst.setdefault(f["kind"], [0, 0.0, None])
            w[0] += 1
            if f["slowest"] >= w[1]:
                w[1], w[2] = f["slowest"], f
            if f["not_back"]:
                self.failed.append(f"{f['detail']} at {f['at']:.0f}s: {f['not_back']} not serving within 120 s")
            elif f["slowest"] > RECOVERY_BOUND:
                self.failed.append(f"{f['detail']} at {f['at']:.0f}s: {f['slowest_node']} ready "
                                   f"{f['slowest']:.2f} s after its end (more than {RECOVERY_BOUND} s)")
        for kind in ALL_FAULTS:
            if kind in worst:
                n, s, f = worst[kind]
                extra = ""
                if kind in ("s3-stop", "replica-stop"):
                    wh = max(x["whole"] or 0 for x in self.rec.faults if x["kind"] == kind)
                    extra = f"; reported whole again at most {wh:.1f} s after"
                rep.append(f"  {kind}: {n}; slowest recovery {s:.2f} s ({f['slowest_node']}, at {f['at']:.0f}s)"
                           + extra)
        if self.lb.unexpected_exits:
            self.failed.append("nodes exited by themselves: " + "; ".join(self.lb.unexpected_exits))

    def kept_check(self):
        r = run([EXE, "kept", "check"], timeout=600, check=False,
                env={"PATH": os.environ.get("PATH", ""), "HOME": self.work, "DATABASE_URL": self.cluster.url(),
                     "APP_ENV": "test", "SECRET_KEY": SECRET})
        m = re.search(r"(\d+) differences in", r.stdout)
        diffs = int(m.group(1)) if m else -1
        self.report.append(f"kept check: exit {r.returncode}, {diffs if diffs >= 0 else 'unknown'} differences")
        if r.returncode != 0 or diffs != 0:
            lines = [l for l in r.stdout.splitlines() if l.strip()]
            self.report += ["  " + l for l in lines[-15:]]
            self.failed.append(f"kept check: exit {r.returncode}, {diffs} differences")

    def errors_logged(self):
        counts = {}
        for n in self.nodes:
            with open(n.log, errors="replace") as f:
                for line in f:
                    if "level=ERROR" in line:
                        m = re.search(r'msg="([^"]*)"|msg=(\S+)', line)
                        key = (m.group(1) or m.group(2)) if m else line[:80]
                        counts[key] = counts.get(key, 0) + 1
        if counts:
            self.report.append("errors the nodes logged (by message): " +
                               "; ".join(f"{k} x{v}" for k, v in sorted(counts.items(), key=lambda kv: -kv[1])[:12]))

    def main(self):
        started_wall = datetime.now(timezone.utc).isoformat()
        self.start()
        threads = [threading.Thread(target=load, args=(u, self.stop_load), daemon=True, name=f"user{u.i}")
                   for u in self.users]
        for t in threads:
            t.start()
        load_start = now()
        say("load running")
        self.run_faults(load_start + DURATION)
        # A last quiet stretch, so the end of the load is outside any fault.
        time.sleep(5)
        self.stop_load.set()
        for t in threads:
            t.join(REQUEST_TIMEOUT * len(self.nodes) + 10)
        say("load stopped; checking")
        self.check()
        self.check_jobs(started_wall)
        self.check_recovery()
        self.lb.stop.set()
        for n in self.nodes:
            n.stop()
        self.kept_check()
        self.errors_logged()

    def cleanup(self):
        if self.lb:
            self.lb.stop.set()
        for n in self.nodes:
            try:
                if n.proc and n.proc.poll() is None:
                    n.proc.kill()
                    n.proc.wait(10)
            except Exception:
                pass
        if self.cluster:
            try:
                self.cluster.stop()
            except Exception as e:
                say(f"stopping PostgreSQL: {e}")
        if self.s3:
            self.s3.stop()
        if self.mail:
            self.mail.stop()


def main():
    c = Chaos()

    def on_signal(signum, _):
        raise Abort(f"stopped by signal {signum}")

    def on_alarm(signum, _):
        raise Abort("the run went on far past its length; stopped")

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGALRM, on_alarm)
    # Bounded: the length, the set-up, the checks and the job take-overs, with room to spare.
    signal.alarm(DURATION + 1200)
    code = 0
    try:
        c.main()
    except Abort as e:
        c.failed.append(f"the run could not finish: {e}")
        code = 2
    except Exception:
        c.failed.append("the harness broke: " + traceback.format_exc())
        code = 2
    finally:
        signal.alarm(0)
        c.cleanup()
    lines = ["", "=== chaos report", f"seed {SEED}, {DURATION} s, {NODES} nodes, {USERS} users, faults every "
             f"{FAULT_MIN}-{FAULT_MAX} s ({', '.join(FAULTS)}); recovery bound {RECOVERY_BOUND} s"] + c.report
    lines.append("result: " + ("PASS" if not c.failed else "FAIL"))
    lines += [f"  - {f}" for f in c.failed]
    text = "\n".join(lines)
    print(text, flush=True)
    with open(os.path.join(c.work, "report.txt"), "w") as f:
        f.write(text + "\n")
    if c.failed and code == 0:
        code = 1
    if KEEP or code != 0:
        print(f"logs kept in {c.work}", flush=True)
    else:
        shutil.rmtree(c.work, ignore_errors=True)
    sys.exit(code)


if __name__ == "__main__":
    main()
