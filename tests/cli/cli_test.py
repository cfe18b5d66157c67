#!/usr/bin/env python3
"""The asaas tool against a sandbox of its own: output formats, paging, PIX
image, exit statuses, and a key that never shows."""
import csv
import io
import json
import os
import pty
import queue
import re
import secrets
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.error
import urllib.request
from datetime import date, timedelta

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sandbox_process import SandboxProcess  # noqa: E402

ASAAS = os.environ["ASAAS_PROGRAM"]
KEY = "$aact_hmlg_000Cli" + secrets.token_hex(16)
# Due dates ahead of today, whatever today is.
DUE = (date.today() + timedelta(days=150)).isoformat()
NEXT_DUE = (date.today() + timedelta(days=170)).isoformat()


def cpf(n):
    """A valid CPF from a serial number."""
    base = [int(c) for c in f"{n + 100000000:09d}"]
    for length in (9, 10):
        s = sum(d * (length + 1 - i) for i, d in enumerate(base[:length]))
        base.append((s * 10 % 11) % 10)
    return "".join(map(str, base))


class Sandbox(SandboxProcess):
    def __init__(self):
        super().__init__("--api-key", KEY, "--quota", "100000", prefix="asaas-cli-test-")

    def post(self, path, body):
        req = urllib.request.Request(self.root + path, data=json.dumps(body).encode(),
                                     headers={"access_token": KEY,
                                              "Content-Type": "application/json"})
        ctx = ssl.create_default_context(cafile=self.ca)
        with urllib.request.urlopen(req, context=ctx) as r:
            return json.load(r)


class CliTest(unittest.TestCase):
    outputs = []

    @classmethod
    def setUpClass(cls):
        cls.sandbox = Sandbox()
        cls.tmp = tempfile.mkdtemp(prefix="asaas-cli-out-")

    @classmethod
    def tearDownClass(cls):
        cls.sandbox.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)
        # The key went in through the environment only; no run may show it.
        for text in cls.outputs:
            assert KEY not in text and KEY[1:] not in text, "the API key appeared in an output"

    def env(self, **extra):
        e = dict(os.environ, ASAAS_API_KEY=KEY, ASAAS_API_ROOT=self.sandbox.root,
                 ASAAS_CA_FILE=self.sandbox.ca)
        e.update(extra)
        return {k: v for k, v in e.items() if v is not None}

    def run_tool(self, *args, status=0, **env):
        r = subprocess.run([ASAAS, *args], capture_output=True, text=True, env=self.env(**env),
                           timeout=120)
        self.outputs += [r.stdout, r.stderr]
        self.assertEqual(r.returncode, status, f"{args}: {r.stderr}")
        return r

    def create_customer(self, name, taxid):
        r = self.run_tool("--json", "customers", "create", "--name", name, "--cpf-cnpj", taxid)
        return json.loads(r.stdout)

    def test_create_then_list_as_table_json_and_csv(self):
        name = 'Ana "Bia"; Souza, São Paulo'
        customer = self.create_customer(name, cpf(1))
        self.assertTrue(customer["id"].startswith("cus_"))
        pay = json.loads(self.run_tool("--json", "payments", "create", "--customer",
                                       customer["id"], "--billing-type", "BOLETO", "--value",
                                       "1234,56", "--due-date", DUE).stdout)
        self.assertEqual(pay["value"], 1234.56)
        self.assertEqual(pay["dueDate"], DUE)

        table = self.run_tool("customers", "list", "--cpf-cnpj", cpf(1)).stdout.splitlines()
        self.assertEqual(table[0].split()[:2], ["id", "name"])
        self.assertIn(customer["id"], table[1])

        listed = json.loads(self.run_tool("customers", "list", "--json", "--cpf-cnpj",
                                          cpf(1)).stdout)
        self.assertEqual([(c["id"], c["name"], c["cpfCnpj"]) for c in listed],
                         [(customer["id"], name, cpf(1))])

        query = ("payments", "list", "--customer", customer["id"])
        rows = list(csv.DictReader(io.StringIO(self.run_tool("--csv", *query).stdout, newline=""),
                                   delimiter=";"))
        self.assertEqual([(r["id"], r["value"], r["dueDate"], r["billingType"]) for r in rows],
                         [(pay["id"], "1234,56", DUE, "BOLETO")])
        rows = list(csv.DictReader(io.StringIO(
            self.run_tool("--csv", "--csv-sep", ",", *query).stdout, newline="")))
        self.assertEqual(rows[0]["value"], "1234.56")
        rows = list(csv.DictReader(io.StringIO(self.run_tool(
            "--csv", "customers", "get", customer["id"]).stdout, newline=""), delimiter=";"))
        self.assertEqual(rows[0]["name"], name)

        self.run_tool("payments", "delete", pay["id"])
        self.assertTrue(json.loads(self.run_tool("--json", "payments", "get",
                                                 pay["id"]).stdout)["deleted"])

    def test_listen_prints_the_events_of_a_charge_paid_through_the_sandbox(self):
        token = "Wq4Hn8Tz2Lk6Pm0Rx3Vb7Cy1Df5Gj9Sa"
        listen = subprocess.Popen([ASAAS, "listen", "--port", "0", "--token", token],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  env=self.env())
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l) for l in listen.stdout],
                         daemon=True).start()
        hook = None
        try:
            ready = listen.stderr.readline()
            port = re.search(r"127\.0\.0\.1:(\d+)", ready).group(1)
            url = f"http://127.0.0.1:{port}/"
            hook = json.loads(self.run_tool(
                "--json", "webhooks", "create", "--name", "Local", "--url", url, "--email",
                "ti@exemplo.com.br", "--event", "PAYMENT_CREATED", "--event",
                "PAYMENT_CONFIRMED", "--event", "PAYMENT_RECEIVED", "--auth-token",
                token).stdout)
            self.assertTrue(hook["hasAuthToken"])
            self.assertNotIn(token, json.dumps(hook))
            customer = self.create_customer("Rui Lima", cpf(41))
            pay = json.loads(self.run_tool(
                "--json", "payments", "create", "--customer", customer["id"], "--billing-type",
                "PIX", "--value", "25", "--due-date", "2031-05-10").stdout)
            self.assertEqual(self.sandbox.post(f"sandbox/payment/{pay['id']}/confirm",
                                               {})["status"], "RECEIVED")
            got = [lines.get(timeout=60).split() for _ in range(2)]
            # PIX: created, then received, never confirmed.
            self.assertEqual([(g[2], g[4], g[5]) for g in got],
                             [("PAYMENT_CREATED", pay["id"], "PENDING"),
                              ("PAYMENT_RECEIVED", pay["id"], "RECEIVED")])
            self.assertTrue(got[0][3].startswith("evt_"))

            forged = urllib.request.Request(url, data=b'{"event": "PAYMENT_RECEIVED"}',
                                            headers={"asaas-access-token": "x" * 32})
            with self.assertRaises(urllib.error.HTTPError) as refused:
                urllib.request.urlopen(forged, timeout=30)
            self.assertEqual(refused.exception.code, 401)
        finally:
            listen.terminate()
            listen.wait(10)
            listen.stderr.close()
            if hook:
                self.run_tool("webhooks", "delete", hook["id"])
        self.assertEqual(listen.returncode, 0)
        self.assertTrue(lines.empty())

    def test_all_follows_every_page_with_progress_on_a_terminal(self):
        for i in range(250):
            self.sandbox.post("customers", {"name": f"Lote {i:03d}", "cpfCnpj": cpf(1000 + i),
                                            "externalReference": "lote"})
        args = ("--all", "--csv", "customers", "list", "--filter", "externalReference=lote")
        rows = list(csv.DictReader(io.StringIO(self.run_tool(*args).stdout, newline=""),
                                   delimiter=";"))
        self.assertEqual(len(rows), 250)
        self.assertEqual(len({r["id"] for r in rows}), 250)
        self.assertEqual(sorted(r["name"] for r in rows), [f"Lote {i:03d}" for i in range(250)])

        # Pages asked at once come out written in the list's order, as page by page would.
        pages = []
        for offset in (0, 100, 200):
            pages += json.loads(self.run_tool("--json", "--limit", "100", "--offset", str(offset),
                                              *args[2:]).stdout)
        for connections in ("1", "3", "50"):
            streamed = self.run_tool("--json", "--all", "--connections", connections, *args[2:])
            self.assertEqual(json.loads(streamed.stdout), pages)
        self.assertEqual([r["id"] for r in rows], [p["id"] for p in pages])
        self.run_tool("--connections", "51", *args, status=2)

        # Standard error on a terminal gets the bar; standard output stays data.
        master, slave = pty.openpty()
        r = subprocess.run([ASAAS, *args], stdout=subprocess.PIPE, stderr=slave,
                           env=self.env(), timeout=120)
        os.close(slave)
        bar = b""
        try:
            while chunk := os.read(master, 4096):
                bar += chunk
        except OSError:
            pass
        os.close(master)
        self.outputs.append(bar.decode(errors="replace"))
        self.assertEqual(r.returncode, 0)
        self.assertIn(b"100 de 250 registros", bar)
        self.assertIn(b"250 de 250 registros", bar)
        self.assertEqual(len(r.stdout.decode().splitlines()), 251)

        # A single page says on standard error that there is more.
        r = self.run_tool("--limit", "100", "customers", "list", "--filter",
                          "externalReference=lote")
        self.assertEqual(len(r.stdout.splitlines()), 101)
        self.assertIn("100 de 250 registros", r.stderr)

    def test_pix_png_decodes_to_the_payload(self):
        customer = self.create_customer("Pix Teste", cpf(2))
        pay = json.loads(self.run_tool("--json", "payments", "create", "--customer",
                                       customer["id"], "--billing-type", "PIX", "--value", "89.9",
                                       "--due-date", DUE).stdout)
        png = os.path.join(self.tmp, "pix.png")
        payload = self.run_tool("payments", "pix", pay["id"], "--png", png).stdout.strip()
        self.assertTrue(payload.startswith("000201"))
        decoded = subprocess.run(["zbarimg", "-q", "--raw", png], capture_output=True,
                                 text=True, timeout=60)
        self.assertEqual(decoded.stdout.strip(), payload)
        self.assertEqual(json.loads(self.run_tool("--json", "payments", "pix",
                                                  pay["id"]).stdout)["payload"], payload)

    def test_subscription_and_its_charges(self):
        customer = self.create_customer("Assinante", cpf(3))
        sub = json.loads(self.run_tool("--json", "subscriptions", "create", "--customer",
                                       customer["id"], "--billing-type", "BOLETO", "--value",
                                       "49,90", "--next-due-date", NEXT_DUE, "--cycle",
                                       "monthly").stdout)
        self.assertEqual((sub["cycle"], sub["value"]), ("MONTHLY", 49.9))
        charges = json.loads(self.run_tool("--json", "subscriptions", "payments",
                                           sub["id"]).stdout)
        self.assertEqual([(c["customer"], c["dueDate"]) for c in charges],
                         [(customer["id"], NEXT_DUE)])
        line = self.run_tool("payments", "boleto", charges[0]["id"]).stdout.strip()
        self.assertRegex(line, r"^\d{47}$")
        events = json.loads(self.run_tool("--json", "notifications", "list",
                                          customer["id"]).stdout)
        self.assertIn("PAYMENT_RECEIVED", [e["event"] for e in events])

    def test_link_paid_through_the_sandbox_and_the_counter_qr(self):
        link = json.loads(self.run_tool("--json", "links", "create", "--name", "Aula avulsa",
                                        "--billing-type", "PIX", "--charge-type", "DETACHED",
                                        "--value", "35,50").stdout)
        self.assertEqual(link["value"], 35.5)
        self.assertTrue(link["url"].endswith("/c/" + link["id"]), link["url"])
        pay_root = self.sandbox.root.replace("/api/v3/", "/_sandbox/")
        req = urllib.request.Request(
            pay_root + "paymentLinks/" + link["id"] + "/pay",
            data=json.dumps({"name": "Pagador", "cpfCnpj": cpf(7)}).encode(),
            headers={"access_token": KEY, "Content-Type": "application/json"})
        with urllib.request.urlopen(req, context=ssl.create_default_context(
                cafile=self.sandbox.ca)) as r:
            paid = json.load(r)
        charge = json.loads(self.run_tool("--json", "payments", "get", paid["id"]).stdout)
        self.assertEqual((charge["paymentLink"], charge["value"]), (link["id"], 35.5))

        off = json.loads(self.run_tool("--json", "links", "update", link["id"], "--active",
                                       "false").stdout)
        self.assertEqual((off["active"], off["name"]), (False, "Aula avulsa"))
        self.run_tool("links", "delete", link["id"])
        listed = json.loads(self.run_tool("--json", "links", "list").stdout)
        self.assertNotIn(link["id"], [l["id"] for l in listed])
        back = json.loads(self.run_tool("--json", "links", "restore", link["id"]).stdout)
        self.assertFalse(back["deleted"])

        key = json.loads(self.run_tool("--json", "pix", "create-key").stdout)
        qr = json.loads(self.run_tool("--json", "pix", "qr", "--key", key["key"], "--value",
                                      "12,30", "--description", "Balcão").stdout)
        self.assertIn("0136" + key["key"], qr["payload"])
        self.assertIn("540512.30", qr["payload"])

    def test_exit_status_by_kind_of_failure(self):
        cases = [
            # service refusals: the service's code on standard error
            (1, ["customers", "create", "--name", "X", "--cpf-cnpj", "12345678900"], {},
             "invalid_cpfCnpj"),
            (1, ["payments", "get", "pay_nao_existe"], {}, "not_found"),
            (1, ["customers", "list"], {"ASAAS_API_KEY": "$aact_hmlg_000Outra" + "0" * 30},
             "code:"),
            # usage
            (2, ["customers", "create", "--name", "X"], {}, "--cpf-cnpj"),
            (2, ["payments", "create", "--customer", "c", "--billing-type", "PIX", "--value",
                 "1,2,3", "--due-date", DUE], {}, "--value"),
            (2, ["--json", "--csv", "customers", "list"], {}, "--csv"),
            # money and days are read alike by every command that takes them
            (2, ["links", "create", "--name", "X", "--billing-type", "PIX", "--charge-type",
                 "DETACHED", "--value", "1.234"], {}, "--value"),
            (2, ["pix", "qr", "--key", "k", "--value", ",5"], {}, "--value"),
            (2, ["installments", "refund", "ins_x", "--value", "0"], {}, "--value"),
            (2, ["stats", "--due-from", "2026-02-30"], {}, "--due-from"),
            (2, ["customers", "list"], {"ASAAS_API_KEY": None}, "ASAAS_API_KEY"),
            (2, ["nada"], {}, "nada"),
            # refused by the library before sending
            (2, ["customers", "get", "  "], {}, "Id não informado"),
            (2, ["payments", "delete", " "], {}, "Id não informado"),
            (2, ["customers", "list"], {"ASAAS_API_ROOT": "http://sandbox.example/api/v3/"},
             "https"),
            # transport
            (3, ["customers", "list"], {"ASAAS_API_ROOT": "https://127.0.0.1:1/api/v3/"}, ""),
            (3, ["customers", "list"], {"ASAAS_CA_FILE": None}, ""),
            # clear text to this machine is allowed: it is tried, and nothing listens
            (3, ["customers", "list"], {"ASAAS_API_ROOT": "http://127.0.0.1:1/api/v3/"}, ""),
        ]
        for status, args, env, needle in cases:
            with self.subTest(args=args, env=env):
                r = self.run_tool(*args, status=status, **env)
                self.assertEqual(r.stdout, "")
                self.assertTrue(r.stderr.startswith("asaas: "), r.stderr)
                self.assertIn(needle, r.stderr)

    def test_roots_and_ca_from_the_applications_config_ini(self):
        folder = os.path.join(self.tmp, "conf")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(self.sandbox.ca, os.path.join(folder, "local-ca.pem"))
        ini = os.path.join(folder, "config.ini")
        with open(ini, "w") as f:
            # CA_FILE relative to the file's folder, as the application reads it.
            f.write(f"[LOCAL]\nSANDBOX_ROOT={self.sandbox.root}\nCA_FILE=local-ca.pem\n")
        r = self.run_tool("--sandbox", "--config", ini, "--json", "customers", "list",
                          ASAAS_API_ROOT=None, ASAAS_CA_FILE=None)
        self.assertIsInstance(json.loads(r.stdout), list)
        # --api-root (here through the environment) points the chosen environment.
        self.run_tool("--production", "--config", ini, "customers", "list", status=3,
                      ASAAS_API_ROOT="https://127.0.0.1:1/api/v3/", ASAAS_CA_FILE=None)

    def test_help_is_portuguese_for_every_command(self):
        commands = [[], ["customers"], ["customers", "list"], ["customers", "create"],
                    ["payments", "create"], ["payments", "pix"], ["payments", "boleto"],
                    ["subscriptions", "create"], ["subscriptions", "payments"],
                    ["notifications", "list"]]
        for c in commands:
            with self.subTest(command=c):
                text = self.run_tool(*c, "--help", ASAAS_API_KEY=None).stdout
                self.assertIn("Uso: asaas", text)
                self.assertIn("Mostra esta ajuda", text)
                for english in ("Usage", "Options", "Subcommands", "REQUIRED", "Print this"):
                    self.assertNotIn(english, text)

    def test_balance_statement_and_stats_agree(self):
        customer = self.create_customer("Caixa Teste", cpf(60))
        pay = json.loads(self.run_tool("--json", "payments", "create", "--customer",
                                       customer["id"], "--billing-type", "PIX", "--value", "150",
                                       "--due-date", DUE).stdout)
        self.sandbox.post(f"sandbox/payment/{pay['id']}/confirm", {})
        period = ("--from", "2000-01-01", "--to", (date.today() + timedelta(days=400)).isoformat())
        rows = list(csv.DictReader(io.StringIO(self.run_tool(
            "--csv", "--all", "statement", *period, "--order", "asc").stdout, newline=""),
            delimiter=";"))
        cents = lambda text: round(float(text.replace(",", ".")) * 100)
        running = 0
        for row in rows:
            running += cents(row["value"])
            self.assertEqual(cents(row["balance"]), running, row)
        balance = json.loads(self.run_tool("--json", "balance").stdout)["balance"]
        self.assertEqual(round(balance * 100), running)
        self.assertEqual([(r["type"], r["value"]) for r in rows if r["paymentId"] == pay["id"]],
                         [("PAYMENT_RECEIVED", "150,00"), ("PAYMENT_FEE", "-0,99")])
        stats = json.loads(self.run_tool("--json", "stats", "--customer", customer["id"],
                                         "--status", "RECEIVED").stdout)
        self.assertEqual(stats, {"quantity": 1, "value": 150, "netValue": 149.01})
        self.run_tool("statement", "--from", "31/02/2026", "--to", "2026-03-01", status=2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
