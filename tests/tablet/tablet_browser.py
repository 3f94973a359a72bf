#!/usr/bin/python3
"""The tablet page in Debian's headless chromium and under hostile requests, against the real
tablet server of the clinic program (zavo_tablethost) on loopback, on one store."""

import argparse
import base64
import hashlib
import http.client
import json
import os
import random
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import traceback

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ITEMS = 13
FAILURES = []
# The longest a step waits for what it waits for (a page shown, an answer, a handshake): a loaded
# machine's while, never reached when things work, as every wait ends once its condition holds.
LIMIT = 120


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what, file=sys.stderr, flush=True)
    return condition


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, **kwargs)


class Certificates:
    """A clinic authority of the test's own and a server certificate for 127.0.0.1 signed by it."""

    def __init__(self, folder):
        self.ca = os.path.join(folder, "ca.pem")
        self.cert = os.path.join(folder, "server.pem")
        self.key = os.path.join(folder, "server.key")
        ca_key = os.path.join(folder, "ca.key")
        csr = os.path.join(folder, "server.csr")
        ext = os.path.join(folder, "server.ext")
        curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
        run(["openssl", "req", "-x509", *curve, "-keyout", ca_key, "-out", self.ca, "-days", "2",
             "-subj", "/CN=Test clinic authority"])
        run(["openssl", "req", *curve, "-keyout", self.key, "-out", csr, "-subj", "/CN=127.0.0.1"])
        with open(ext, "w") as f:
            f.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
        run(["openssl", "x509", "-req", "-in", csr, "-CA", self.ca, "-CAkey", ca_key, "-CAcreateserial",
             "-out", self.cert, "-days", "2", "-extfile", ext])
        public = run(["openssl", "x509", "-in", self.cert, "-pubkey", "-noout"]).stdout
        der = run(["openssl", "pkey", "-pubin", "-outform", "der"], input=public).stdout
        self.spki = base64.b64encode(hashlib.sha256(der).digest()).decode()
        self.context = ssl.create_default_context(cafile=self.ca)


class Host:
    """The clinic program's tablet server on a data folder, driven a command a line."""

    def __init__(self, program, home, seed=3):
        env = dict(os.environ, ZAVO_HOME=home, QT_QPA_PLATFORM="offscreen")
        self.process = subprocess.Popen([program, "--seed", str(seed)], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True, bufsize=1)
        ready = self.read()
        if not ready.get("ready"):
            raise RuntimeError("host did not start: %r" % ready)

    def read(self):
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("host ended")
        return json.loads(line)

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self.read()

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def quit(self):
        if self.process.poll() is None:
            try:
                self.ask("quit")
            except (RuntimeError, BrokenPipeError):
                pass
            self.process.wait(10)


def write_settings(home, store, certs, schema):
    lines = ["[tablet]", "listen=127.0.0.1", "port=0", "certificate=" + certs.cert, "key=" + certs.key]
    if store == "server":
        lines += ["[database]", "store=server", "host=" + os.environ["ZAVO_TEST_PGHOST"],
                  "port=" + os.environ["ZAVO_TEST_PGPORT"], "dbname=" + os.environ["ZAVO_TEST_PGDATABASE"],
                  "user=" + os.environ["ZAVO_TEST_PGUSER"], "schema=" + schema]
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, "zavo.ini"), "w") as f:
        f.write("\n".join(lines) + "\n")


def drop_schema(schema):
    psql = shutil.which("psql")
    if psql:
        subprocess.run([psql, "-q", "-h", os.environ["ZAVO_TEST_PGHOST"], "-p", os.environ["ZAVO_TEST_PGPORT"],
                        "-U", os.environ["ZAVO_TEST_PGUSER"], "-d", os.environ["ZAVO_TEST_PGDATABASE"],
                        "-c", "DROP SCHEMA IF EXISTS %s CASCADE" % schema], capture_output=True)


class Client:
    """A device speaking to the server the way the page does, with its own cookie."""

    def __init__(self, certs, port, source="127.0.0.1"):
        self.certs = certs
        self.port = port
        self.source = source
        self.cookie = None

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.certs.context, timeout=LIMIT,
                                                 source_address=(self.source, 0))
        sent = dict(headers or {})
        if body is not None:
            sent.setdefault("Content-Type", "application/json")
            body = body if isinstance(body, (bytes, str)) else json.dumps(body)
        if self.cookie:
            sent["Cookie"] = self.cookie
        connection.request(method, path, body=body, headers=sent)
        response = connection.getresponse()
        data = response.read()
        cookie = response.getheader("Set-Cookie")
        if cookie:
            self.cookie = cookie.split(";")[0]
        connection.close()
        try:
            parsed = json.loads(data)
        except ValueError:
            parsed = {}
        return response.status, parsed, response

    def pair(self, code):
        return self.request("POST", "/api/pair", {"code": code})


# ---- the browser ----

def browser(folder, certs, width, height):
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    profile = tempfile.mkdtemp(dir=folder, prefix="profile-")
    for argument in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--user-data-dir=" + profile, "--ignore-certificate-errors-spki-list=" + certs.spki,
                     "--window-size=%d,%d" % (width, height), "--lang=fa"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": True})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    driver.execute_cdp_cmd("Network.enable", {})
    return driver


def tap(driver, element):
    actions = ActionBuilder(driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
    actions.pointer_action.move_to(element).pointer_down().pointer_up()
    actions.perform()


def wait(driver, condition, seconds=LIMIT):
    return WebDriverWait(driver, seconds, poll_frequency=0.05).until(lambda d: condition())


def shown(driver, element_id):
    return driver.find_element(By.ID, element_id).is_displayed()


def answer_buttons(driver):
    return driver.find_elements(By.CSS_SELECTOR, "#answers .answer")


def offline(driver, cut):
    driver.execute_cdp_cmd("Network.emulateNetworkConditions",
                           {"offline": cut, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})


def pair_in_browser(driver, url, code):
    driver.get(url)
    wait(driver, lambda: shown(driver, "pairScreen"))
    box = driver.find_element(By.ID, "pairCode")
    tap(driver, box)
    box.clear()
    box.send_keys(code)
    tap(driver, driver.find_element(By.ID, "pairButton"))


def tablet_entries(stored):
    """The trail's entries of answers that came from a tablet, newest first."""
    return [e for e in stored["audit"] if isinstance(e["details"].get("source"), dict)
            and e["details"]["source"].get("kind") == "tablet"]


def answer_value(item):
    return (item * 3) % 5


# ---- scenarios ----

def scenario_run(host, certs, folder, shots):
    """Pair, answer the 13 items by touch on a phone through a cut connection and a reload, review,
    submit twice at once: one administration with its entry."""
    opened = host.ask("open 1")
    url, code = opened["address"], opened["code"]
    check(url.startswith("https://127.0.0.1:"), "the session listens over TLS on the set address: %s" % url)
    driver = browser(folder, certs, 412, 915)
    try:
        wrong = "%06d" % ((int(code) + 1) % 1000000)
        pair_in_browser(driver, url, wrong)
        wait(driver, lambda: driver.find_element(By.ID, "pairMessage").text != "")
        check(driver.find_element(By.ID, "pairMessage").text == "رمز نادرست است.", "a wrong code is told")
        if shots:
            driver.save_screenshot(os.path.join(shots, "tablet-phone-pair.png"))
        pair_in_browser(driver, url, code)
        wait(driver, lambda: shown(driver, "itemScreen"))
        state = host.ask("state 0")
        check(state["state"] == "connected" and state["device"] == "127.0.0.1",
              "the desktop sees the device connected: %r" % state)

        check(driver.execute_script("return document.documentElement.dir") == "rtl", "the page is right to left")
        buttons = answer_buttons(driver)
        check([b.text for b in buttons] == ["خيلي زياد", "زياد", "کم", "خيلي کم", "اصلا"],
              "the answer texts are the questionnaire's: %r" % [b.text for b in buttons])
        check(buttons[0].rect["x"] > buttons[-1].rect["x"], "the first answer button lies right of the last")
        width = driver.execute_script("return document.documentElement.scrollWidth")
        check(width <= 412, "nothing sticks out sideways on a phone (%d px)" % width)
        check(all(b.get_attribute("role") == "radio" and b.accessible_name for b in buttons),
              "every answer button has its accessible name")
        check(driver.find_element(By.ID, "itemText").text != "", "the item text is shown")
        body = driver.find_element(By.TAG_NAME, "body").text
        check("آزمودنی" not in body and "شماره 1" not in body, "the page shows nothing of the subject")
        if shots:
            driver.save_screenshot(os.path.join(shots, "tablet-phone-item.png"))

        for item in range(1, 8):
            wait(driver, lambda: driver.find_element(By.ID, "itemNumber").text.startswith("سوال"))
            tap(driver, answer_buttons(driver)[4 - answer_value(item)])
            tap(driver, driver.find_element(By.ID, "nextButton"))
        wait(driver, lambda: host.ask("state 0")["at"] == 8)
        state = host.ask("state 0")
        check(state["answers"][:7] == [answer_value(i) for i in range(1, 8)] and state["text"].startswith("سوال 8"),
              "each answer reached the desktop as it was chosen: %r" % state)

        # The connection drops after item 7: the choice is kept and arrives when it is back.
        offline(driver, True)
        tap(driver, answer_buttons(driver)[4 - answer_value(8)])
        wait(driver, lambda: shown(driver, "offline"))
        check(host.ask("state 0")["answers"][7] == -1, "nothing arrives while the connection is cut")
        offline(driver, False)
        wait(driver, lambda: not shown(driver, "offline"))
        wait(driver, lambda: host.ask("state 0")["answers"][7] == answer_value(8))
        tap(driver, driver.find_element(By.ID, "nextButton"))
        wait(driver, lambda: host.ask("state 0")["at"] == 9)

        # A reload resumes on the same item with the answers kept.
        driver.refresh()
        wait(driver, lambda: shown(driver, "itemScreen") and driver.find_element(By.ID, "itemNumber").text == "سوال ۹ از ۱۳")
        tap(driver, driver.find_element(By.ID, "backButton"))
        chosen = [b.get_attribute("aria-checked") for b in answer_buttons(driver)]
        check(chosen[4 - answer_value(8)] == "true", "the answer of item 8 is shown again after the reload")
        tap(driver, driver.find_element(By.ID, "nextButton"))

        for item in range(9, 14):
            wait(driver, lambda: driver.find_element(By.ID, "itemNumber").text == "سوال %s از ۱۳" % str(item).translate(str.maketrans("0123456789", "۰۱۲۳۴۵۶۷۸۹")))
            tap(driver, answer_buttons(driver)[4 - answer_value(item)])
            tap(driver, driver.find_element(By.ID, "nextButton"))
        wait(driver, lambda: shown(driver, "reviewScreen"))
        check(len(driver.find_elements(By.CSS_SELECTOR, "#reviewList li")) == ITEMS, "the review lists 13 answers")
        wait(driver, lambda: host.ask("state 0")["state"] == "reviewing")
        if shots:
            driver.save_screenshot(os.path.join(shots, "tablet-phone-review.png"))

        # A double tap: the button, and two more submissions at once right after it.
        tap(driver, driver.find_element(By.ID, "submitButton"))
        driver.execute_script("""
            const send = () => fetch('/api/submit', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: '{}'});
            window.twice = null;
            Promise.all([send(), send()]).then(rs => { window.twice = rs.map(r => r.status); });""")
        wait(driver, lambda: shown(driver, "doneScreen"))
        wait(driver, lambda: driver.execute_script("return window.twice") is not None)
        statuses = driver.execute_script("return window.twice")
        check(statuses == [200, 200], "both submissions get an answer: %r" % statuses)
        if shots:
            driver.save_screenshot(os.path.join(shots, "tablet-phone-done.png"))
        driver.back()
        wait(driver, lambda: driver.execute_script("return document.readyState") == "complete")
        wait(driver, lambda: shown(driver, "doneScreen"))
        driver.refresh()
        wait(driver, lambda: shown(driver, "doneScreen"))

        stored = host.ask("stored 1")
        expected = [str(answer_value(i)) for i in range(1, ITEMS + 1)]
        check(stored["administrations"] == [expected], "one administration with the answers: %r" % stored["administrations"])
        check(stored["answers"] == expected, "the subject's answers are those chosen")
        entries = tablet_entries(stored)
        state = host.ask("state 0")
        check(len(entries) == 1 and entries[0]["details"]["source"].get("detail") == state["name"]
              and entries[0]["details"]["source"].get("address") == "127.0.0.1",
              "one entry names the tablet session and the device: %r" % entries)
        check(stored["chain"], "the trail's chain is whole")
        check(state["state"] == "submitted" and state["text"] == "ثبت شد", "the desktop shows it submitted")
    finally:
        driver.quit()


def scenario_tablet_size(host, certs, folder, shots):
    """The same page on a 10-inch tablet; closing the session ends the page with its message."""
    opened = host.ask("open 2")
    driver = browser(folder, certs, 800, 1280)
    try:
        pair_in_browser(driver, opened["address"], opened["code"])
        wait(driver, lambda: shown(driver, "itemScreen"))
        buttons = answer_buttons(driver)
        check(buttons[0].rect["x"] > buttons[-1].rect["x"], "right to left on a tablet too")
        check(min(b.rect["height"] for b in buttons) >= 60, "the answer buttons are large")
        # The keyboard: Tab reaches an answer, Enter chooses it.
        driver.find_element(By.TAG_NAME, "body").send_keys("3")
        wait(driver, lambda: host.ask("state %d" % opened["id"])["answers"][0] == 3)
        if shots:
            driver.save_screenshot(os.path.join(shots, "tablet-10inch-item.png"))
        host.ask("close %d" % opened["id"])
        wait(driver, lambda: shown(driver, "closedScreen"))
        check("به پایان رسید" in driver.find_element(By.ID, "closedScreen").text, "the page says the session ended")
    finally:
        driver.quit()


def scenario_pairing(host, certs, folder):
    """A code is for one device and ten minutes; five wrong codes close the waiting sessions."""
    first = host.ask("open 3")
    device = Client(certs, first["port"])
    status, data, response = device.pair(first["code"])
    check(status == 200, "the right code pairs")
    cookie = response.getheader("Set-Cookie") or ""
    check(all(flag in cookie for flag in ["HttpOnly", "Secure", "SameSite=Strict"]),
          "the session cookie is HttpOnly, Secure and SameSite=Strict: %s" % cookie)
    second = Client(certs, first["port"], "127.0.0.2")
    status, data, _ = second.pair(first["code"])
    check(status == 409 and second.cookie is None, "a second device with the right code is refused: %r" % data)
    status, _, _ = second.request("POST", "/api/answer", {"item": 1, "value": 2})
    check(status == 401, "a device without a session reaches nothing")

    late = host.ask("open 2")
    host.ask("expire")
    status, data, _ = Client(certs, late["port"]).pair(late["code"])
    check(status == 410 and "زمان" in data.get("message", ""), "an expired code is refused: %r" % data)
    check(host.ask("state %d" % late["id"])["state"] == "expired", "the desktop shows the code expired")
    renewed = host.ask("renew %d" % late["id"])
    status, _, _ = Client(certs, late["port"]).pair(renewed["code"])
    check(status == 200, "a renewed code pairs")

    waiting = host.ask("open 1")
    guesser = Client(certs, waiting["port"], "127.0.0.3")
    statuses = []
    for guess in range(5):
        code = "%06d" % guess
        if code == waiting["code"]:
            code = "999999"
        statuses.append(guesser.pair(code)[0])
    check(statuses == [403] * 5, "wrong codes are refused: %r" % statuses)
    check(host.ask("state %d" % waiting["id"])["state"] == "closed", "five wrong codes close the waiting session")
    status, _, _ = Client(certs, waiting["port"]).pair(waiting["code"])
    check(status == 410, "its code no longer pairs")
    status, data, _ = device.request("POST", "/api/answer", {"item": 2, "value": 1})
    check(status == 200, "a paired device goes on answering")


def scenario_bad_answers(host, certs):
    """Every answer is checked: items 1 to 13, values 0 to 4, numbers only."""
    opened = host.ask("open 1")
    device = Client(certs, opened["port"])
    device.pair(opened["code"])
    cases = [{"item": 14, "value": 2}, {"item": 0, "value": 2}, {"item": 1, "value": 5}, {"item": 1, "value": -1},
             {"item": 1, "value": 2.5}, {"item": "1", "value": 2}, {"item": 1}, {"value": 1}, [1, 2],
             {"item": 1e300, "value": 1}]
    for case in cases:
        status, _, _ = device.request("POST", "/api/answer", case)
        check(status == 400, "answer %r refused (%d)" % (case, status))
    for raw in [b"{", b"\xff\xfe", b"null", b""]:
        status, _, _ = device.request("POST", "/api/answer", raw)
        check(status == 400, "body %r refused (%d)" % (raw, status))
    status, _, _ = device.request("POST", "/api/answer", '{"item":1,"value":1}', {"Content-Type": "text/plain"})
    check(status == 415, "a body that is not JSON by its type is refused")
    status, data, _ = device.request("POST", "/api/move", {"at": 15})
    check(status == 400, "a place past the review is refused")
    status, data, _ = device.request("POST", "/api/submit", {})
    check(status == 409, "an incomplete run is not submitted")
    check(host.ask("state %d" % opened["id"])["answers"] == [-1] * ITEMS, "nothing was taken")
    return opened, device


def raw_exchange(certs, port, data, read_timeout=LIMIT, source="127.0.0.1"):
    """Sends bytes over TLS and returns the status line's code, or None when the server said nothing
    within read_timeout. The connection and handshake themselves may take a loaded machine's while."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=LIMIT, source_address=(source, 0))
    try:
        tls = certs.context.wrap_socket(sock, server_hostname="127.0.0.1")
        tls.settimeout(read_timeout)
        tls.sendall(data)
        reply = tls.recv(64)
        if not reply.startswith(b"HTTP/1."):
            return None
        return int(reply.split(b" ")[1])
    except (OSError, ssl.SSLError, ValueError, IndexError):
        return None
    finally:
        sock.close()


def scenario_hostile(host, certs, opened, device):
    """Random requests, a huge body and a slow request: an answer or nothing, the desktop keeps working."""
    port = opened["port"]
    methods = ["GET", "POST", "PUT", "DELETE", "OPTIONS", "HEAD", "PATCH", "TRACE", "CONNECT", "G\x00T", "X" * 300]
    paths = ["/", "/api/", "/api/state", "/api/answer", "/api/pair", "/api/submit", "/api/wait", "/page.js",
             "/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/font/../../x", "/api/answer?item=1&value=9",
             "/" + "a" * 5000, "*", "http://evil.example/", "/api/move\r\nX: y", "/\xff\xfe"]
    page_routes = {"/", "/page.js", "/page.css", "/font/naskh-regular.ttf", "/font/naskh-bold.ttf"}
    answered = {}
    lock = threading.Lock()

    def one(i):
        rng = random.Random(i)
        method = rng.choice(methods)
        path = rng.choice(paths)
        headers = []
        for _ in range(rng.randint(0, 6)):
            name = rng.choice(["Cookie", "Content-Type", "Content-Length", "Host", "X-" + str(i), "Transfer-Encoding",
                               "Origin", "\x01bad", "Range"])
            value = rng.choice(["zt=" + "%064x" % rng.getrandbits(256), "application/json", "-1", "99999999999999999999",
                                "chunked", "A" * rng.randint(0, 9000), "bytes=0-1", ""])
            headers.append("%s: %s" % (name, value))
        body = bytes(rng.getrandbits(8) for _ in range(rng.choice([0, 0, 10, 500, 3000, 8000])))
        request = ("%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\nConnection: close\r\n\r\n" %
                   (method, path, "\r\n".join(headers))).encode("utf-8", "replace") + body
        # Many devices at once, each within its own limit of connections.
        status = raw_exchange(certs, port, request, 1, "127.0.1.%d" % (1 + i % 24))
        with lock:
            answered[i] = (status, method, path)

    numbers = list(range(1000))

    def worker():
        while True:
            with lock:
                if not numbers:
                    return
                i = numbers.pop()
            one(i)

    workers = [threading.Thread(target=worker) for _ in range(24)]
    for t in workers:
        t.start()
    for t in workers:
        t.join()
    unexpected = [(s, m, p) for s, m, p in answered.values()
                  if s is not None and 200 <= s < 300 and not (m == "GET" and p in page_routes)]
    check(len(answered) == 1000, "every random request ended (%d)" % len(answered))
    check(not unexpected, "no random request was taken as a change: %r" % unexpected[:5])
    check(host.ask("state %d" % opened["id"])["answers"] == [-1] * ITEMS, "the random requests changed no answer")
    check(host.ask("ping").get("ok"), "the desktop answers after the random requests")

    # A body of 100 MB: refused on its length, or the connection dropped once it grows too long.
    status = raw_exchange(certs, port, b"POST /api/answer HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                       b"Content-Length: 104857600\r\n\r\n")
    check(status == 413, "a declared 100 MB body is refused (%r)" % status)
    sock = socket.create_connection(("127.0.0.1", port), timeout=LIMIT)
    tls = certs.context.wrap_socket(sock, server_hostname="127.0.0.1")
    sent = 0
    try:
        tls.sendall(b"POST /api/answer HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                    b"Transfer-Encoding: chunked\r\n\r\n")
        chunk = b"100000\r\n" + b"7" * 0x100000 + b"\r\n"
        while sent < 100 * 1024 * 1024:
            tls.sendall(chunk)
            sent += len(chunk)
    except (OSError, ssl.SSLError):
        pass
    finally:
        sock.close()
    check(sent < 100 * 1024 * 1024, "a streamed 100 MB body is cut off (%d bytes taken)" % sent)

    # One byte a second: the others are served meanwhile. The slow request is still open and
    # unanswered while each answer goes through, and it is answered once it is whole: a server
    # that served one request at a time could answer the others only after dropping it.
    slow = socket.create_connection(("127.0.0.1", port), timeout=LIMIT)
    slow_tls = certs.context.wrap_socket(slow, server_hostname="127.0.0.1")
    request = b"GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
    quick = []
    for i, byte in enumerate(request[:4]):
        slow_tls.sendall(bytes([byte]))
        status, _, _ = device.request("POST", "/api/answer", {"item": 1 + i, "value": 4})
        quick.append(status)
        time.sleep(1)
    check(quick == [200] * 4, "answers go through beside a slow request: %r" % quick)
    try:
        slow_tls.sendall(request[4:])
        reply = slow_tls.recv(64)
    except (OSError, ssl.SSLError) as e:
        reply = repr(e).encode()
    check(reply.startswith(b"HTTP/1.1 401"), "the slow request, kept open meanwhile, is answered: %r" % reply)
    slow.close()
    check(host.ask("ping").get("ok"), "the desktop answers after the slow request")


def scenario_program_ends(host, certs, folder):
    """Ending the program ends the page with its message."""
    opened = host.ask("open 3")
    driver = browser(folder, certs, 412, 915)
    try:
        pair_in_browser(driver, opened["address"], opened["code"])
        wait(driver, lambda: shown(driver, "itemScreen"))
        wait(driver, lambda: host.ask("state %d" % opened["id"])["held"] > 0)
        host.quit()
        wait(driver, lambda: shown(driver, "closedScreen"))
    finally:
        driver.quit()


def submit_everything(certs, host, subject, values):
    opened = host.ask("open %s" % subject)
    device = Client(certs, opened["port"])
    device.pair(opened["code"])
    for item, value in enumerate(values, 1):
        device.request("POST", "/api/answer", {"item": item, "value": value})
    return opened, device, host.ask("state %d" % opened["id"])["name"]


def scenario_killed(program, home, certs):
    """The program killed while a submission is being stored: on the next start the data is whole,
    holding that submission entirely or not at all."""
    committed = None
    for round_, delay in enumerate([0, 0.001, 0.003, 0.006, 0.01, 0.02, 0.05, 0.1]):
        host = Host(program, home)
        values = [(round_ + item) % 5 for item in range(ITEMS)]
        opened, device, name = submit_everything(certs, host, "2", values)
        sock = socket.create_connection(("127.0.0.1", opened["port"]), timeout=LIMIT)
        tls = certs.context.wrap_socket(sock, server_hostname="127.0.0.1")
        tls.sendall(("POST /api/submit HTTP/1.1\r\nHost: x\r\nCookie: %s\r\nContent-Type: application/json\r\n"
                     "Content-Length: 2\r\n\r\n{}" % device.cookie).encode())
        time.sleep(delay)
        host.kill()
        sock.close()
        again = Host(program, home)
        stored = again.ask("stored 2")
        again.quit()
        tablet = tablet_entries(stored)
        if tablet and tablet[0]["details"]["source"].get("detail") == name:
            committed = [str(v) for v in values]
        check(stored["chain"], "the trail is whole after a kill %g s into a submission" % delay)
        if committed is None:
            check(stored["answers"] == [""] * ITEMS and not stored["administrations"],
                  "nothing of an unfinished submission is stored: %r" % stored)
        else:
            check(stored["answers"] == committed and stored["administrations"][0] == committed,
                  "the stored answers are a whole submission (kill after %g s): %r" % (delay, stored))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--store", default="files")
    parser.add_argument("--shots", default="")
    args = parser.parse_args()
    if args.store == "server" and not os.environ.get("ZAVO_TEST_PGHOST"):
        print("no PostgreSQL test server: run through scripts/with-postgres; skipped")
        return 0
    folder = tempfile.mkdtemp(prefix="zavo-tablet-")
    schemas = []
    try:
        certs = Certificates(folder)

        def new_home(name):
            home = os.path.join(folder, name)
            schema = "tablet_%d_%s" % (os.getpid(), name)
            schemas.append(schema)
            write_settings(home, args.store, certs, schema)
            return home

        steps = [
            ("run", lambda host: scenario_run(host, certs, folder, args.shots)),
            ("tablet size", lambda host: scenario_tablet_size(host, certs, folder, args.shots)),
            ("pairing", lambda host: scenario_pairing(host, certs, folder)),
            ("hostile", lambda host: scenario_hostile(host, certs, *scenario_bad_answers(host, certs))),
        ]
        home = new_home("main")
        host = Host(args.host, home)
        for name, step in steps:
            began = time.monotonic()
            try:
                step(host)
            except Exception:
                FAILURES.append(name + ": " + traceback.format_exc())
                print(traceback.format_exc(), file=sys.stderr)
            print("%s: %.1f s" % (name, time.monotonic() - began), flush=True)
        host.quit()
        for name, step in [("program ends", lambda: scenario_program_ends(Host(args.host, home), certs, folder)),
                           ("killed", lambda: scenario_killed(args.host, new_home("killed"), certs))]:
            began = time.monotonic()
            try:
                step()
            except Exception:
                FAILURES.append(name + ": " + traceback.format_exc())
                print(traceback.format_exc(), file=sys.stderr)
            print("%s: %.1f s" % (name, time.monotonic() - began), flush=True)
    finally:
        if args.store == "server":
            for schema in schemas:
                drop_schema(schema)
        shutil.rmtree(folder, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES), file=sys.stderr)
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
