#!/usr/bin/env python3
"""asaas import charges against a sandbox of its own: a month of 500 rows
imported once however often it runs, a run killed half-way, rows with
problems, and one content saved in three encodings."""
import csv
import datetime
import io
import json
import os
import random
import secrets
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sandbox_process import SandboxProcess  # noqa: E402

ASAAS = os.environ["ASAAS_PROGRAM"]
KEY = "$aact_hmlg_000Imp" + secrets.token_hex(16)
HEADER = ["CPF/CNPJ", "Nome", "E-mail", "Valor", "Vencimento", "Forma de pagamento", "Descrição"]


def cpf(n):
    """A valid CPF from a serial number."""
    base = [int(c) for c in f"{n + 100000000:09d}"]
    for length in (9, 10):
        s = sum(d * (length + 1 - i) for i, d in enumerate(base[:length]))
        base.append((s * 10 % 11) % 10)
    return "".join(map(str, base))


def due(days):
    return datetime.date.today() + datetime.timedelta(days=days)


def month_rows(count, customers=50):
    """A month's billing: `count` charges of `customers` payers."""
    day = due(30).strftime("%d/%m/%Y")
    return [[cpf(i % customers), f"Cliente {i % customers}", f"c{i % customers}@exemplo.com.br",
             f"{100 + i},50", day, "boleto", "Mensalidade de março"] for i in range(count)]


def write_csv(path, rows, delimiter=";", encoding="utf-8", newline="\r\n"):
    text = io.StringIO()
    writer = csv.writer(text, delimiter=delimiter, lineterminator=newline)
    writer.writerow(HEADER)
    writer.writerows(rows)
    with open(path, "w", encoding=encoding, newline="") as f:
        f.write(text.getvalue())


def read_report(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        sample = f.read()
    delimiter = ";" if sample.split("\r\n", 1)[0].count(";") else ","
    return list(csv.DictReader(io.StringIO(sample, newline=""), delimiter=delimiter))


class Sandbox(SandboxProcess):
    def __init__(self):
        super().__init__("--api-key", KEY, "--quota", "100000", prefix="asaas-import-test-")
        self.ctx = ssl.create_default_context(cafile=self.ca)

    def get(self, path):
        req = urllib.request.Request(self.root + path, headers={"access_token": KEY})
        with urllib.request.urlopen(req, context=self.ctx) as r:
            return json.load(r)

    def charges(self):
        """Every charge, as (externalReference, id) pairs."""
        found, offset = [], 0
        while True:
            page = self.get(f"payments?limit=100&offset={offset}")
            found += [(p["externalReference"], p["id"]) for p in page["data"]]
            offset += len(page["data"])
            if not page["hasMore"]:
                return found

    def charge_count(self):
        return self.get("payments?limit=1")["totalCount"]


class ImportTest(unittest.TestCase):
    outputs = []

    def setUp(self):
        self.sandbox = Sandbox()
        self.tmp = tempfile.mkdtemp(prefix="asaas-import-files-")

    def tearDown(self):
        self.sandbox.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    @classmethod
    def tearDownClass(cls):
        for text in cls.outputs:
            assert KEY not in text and KEY[1:] not in text, "the API key appeared in an output"

    def env(self):
        return dict(os.environ, ASAAS_API_KEY=KEY, ASAAS_API_ROOT=self.sandbox.root,
                    ASAAS_CA_FILE=self.sandbox.ca)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def run_import(self, file, *args, status=0):
        r = subprocess.run([ASAAS, "import", "charges", file, *args], capture_output=True,
                           text=True, env=self.env(), timeout=240)
        self.outputs.extend([r.stdout, r.stderr])
        self.assertEqual(r.returncode, status, r.stderr)
        return r

    def test_a_month_imports_once_even_renamed_and_moved(self):
        write_csv(self.path("marco.csv"), month_rows(500))
        r = self.run_import(self.path("marco.csv"))
        self.assertIn("criadas: 500; já importadas: 0; com erro: 0", r.stdout)
        report = read_report(self.path("marco-resultado.csv"))
        self.assertEqual([row["linha"] for row in report], [str(n) for n in range(2, 502)])
        self.assertEqual({row["situação"] for row in report}, {"criada"})
        charges = self.sandbox.charges()
        self.assertEqual(len(charges), 500)
        self.assertEqual(sorted(row["cobrança"] for row in report), sorted(i for _, i in charges))
        self.assertTrue(all(row["fatura"].startswith("https://") for row in report))

        # The same file, renamed and moved: nothing new, every row already there.
        os.mkdir(self.path("abril"))
        shutil.move(self.path("marco.csv"), self.path("abril/cobrancas.csv"))
        r = self.run_import(self.path("abril/cobrancas.csv"))
        self.assertIn("criadas: 0; já importadas: 500; com erro: 0", r.stdout)
        again = read_report(self.path("abril/cobrancas-resultado.csv"))
        self.assertEqual({row["situação"] for row in again}, {"já importada"})
        self.assertEqual([row["cobrança"] for row in again], [row["cobrança"] for row in report])
        self.assertEqual(self.sandbox.charge_count(), 500)

    def test_a_run_killed_at_a_random_row_and_run_again_charges_each_once(self):
        write_csv(self.path("marco.csv"), month_rows(500, customers=40))
        stop_at = random.randint(20, 480)
        proc = subprocess.Popen([ASAAS, "import", "charges", self.path("marco.csv")],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=self.env())
        try:
            while proc.poll() is None and self.sandbox.charge_count() < stop_at:
                time.sleep(0.02)
        finally:
            proc.send_signal(signal.SIGKILL)
            proc.wait(30)
        self.assertEqual(proc.returncode, -signal.SIGKILL, "the run ended before it was killed")
        killed_at = self.sandbox.charge_count()
        self.assertLess(killed_at, 500)

        self.run_import(self.path("marco.csv"), "--report", self.path("segunda.csv"))
        report = read_report(self.path("segunda.csv"))
        counts = {s: sum(row["situação"] == s for row in report) for s in ("criada", "já importada")}
        self.assertEqual(counts["criada"] + counts["já importada"], 500)
        self.assertGreaterEqual(counts["já importada"], killed_at)
        charges = self.sandbox.charges()
        self.assertEqual(len(charges), 500)
        self.assertEqual(len({ref for ref, _ in charges}), 500)

    def test_rows_with_problems_are_named_by_line_and_the_others_imported(self):
        day = due(10).strftime("%d/%m/%Y")
        rows = [
            [cpf(1), "Ana", "", "10,00", day, "pix", "ok 1"],                         # line 2
            ["529.982.247-24", "Bia", "", "10,00", day, "pix", "cpf"],                # line 3
            [cpf(2), "Caio", "", "0,00", day, "boleto", "valor"],                     # line 4
            [cpf(3), "Duda", "", "10,00", due(-1).strftime("%d/%m/%Y"), "boleto", "data"],
            [cpf(4), "Eva", "", "10,00", day, "cheque", "forma"],                     # line 6
            [cpf(5), "Fê", "", "1.234,56", day, "a definir", "ok 2"],                 # line 7
        ]
        write_csv(self.path("bad.csv"), rows)
        r = self.run_import(self.path("bad.csv"), status=1)
        self.assertIn("linha 3: CPF inválido", r.stderr)
        self.assertIn("linha 4: valor deve ser maior que zero", r.stderr)
        self.assertIn("linha 5: vencimento no passado", r.stderr)
        self.assertIn('linha 6: forma de pagamento desconhecida: "cheque"', r.stderr)
        report = {row["linha"]: row for row in read_report(self.path("bad-resultado.csv"))}
        self.assertEqual({k: v["situação"] for k, v in report.items()},
                         {"2": "criada", "3": "erro", "4": "erro", "5": "erro", "6": "erro",
                          "7": "criada"})
        self.assertEqual(report["3"]["mensagem"], "CPF inválido")
        created = {p["description"]: p for p in self.sandbox.get("payments?limit=100")["data"]}
        self.assertEqual(sorted(created), ["ok 1", "ok 2"])
        self.assertEqual(created["ok 2"]["value"], 1234.56)
        self.assertEqual(created["ok 2"]["billingType"], "UNDEFINED")

        # A dry run sends no write: nothing more exists afterwards.
        r = self.run_import(self.path("bad.csv"), "--dry-run", "--report",
                            self.path("dry.csv"), status=1)
        self.assertIn("serão criadas: 0; já importadas: 2; com erro: 4", r.stdout)
        self.assertEqual(self.sandbox.charge_count(), 2)

    def test_one_content_in_three_encodings_gives_the_same_charges_and_accents(self):
        later = due(20)
        br = [[cpf(10), "João Conceição", "joao@exemplo.com.br", "1.234,56",
               later.strftime("%d/%m/%Y"), "boleto", "Açaí e pão de queijo"],
              [cpf(11), "Márcia Ávila", "", "89,90", later.strftime("%d/%m/%Y"), "PIX",
               "Matrícula – março"]]
        iso = [[c, n, e, v.replace(".", "").replace(",", "."), later.isoformat(), f, d]
               for c, n, e, v, _, f, d in br]
        write_csv(self.path("bom.csv"), br, encoding="utf-8-sig")
        write_csv(self.path("virgula.csv"), iso, delimiter=",", newline="\n")
        write_csv(self.path("windows.csv"), br, encoding="cp1252")

        self.run_import(self.path("bom.csv"))
        first = read_report(self.path("bom-resultado.csv"))
        self.assertEqual([row["situação"] for row in first], ["criada", "criada"])
        for name in ("virgula.csv", "windows.csv"):
            self.run_import(self.path(name))
            report = read_report(self.path(name.replace(".csv", "-resultado.csv")))
            self.assertEqual([row["situação"] for row in report], ["já importada"] * 2, name)
            self.assertEqual([row["cobrança"] for row in report],
                             [row["cobrança"] for row in first], name)
        self.assertEqual(self.sandbox.charge_count(), 2)
        customer = self.sandbox.get(f"customers?cpfCnpj={cpf(10)}")["data"][0]
        self.assertEqual(customer["name"], "João Conceição")
        descriptions = sorted(p["description"] for p in self.sandbox.get("payments")["data"])
        self.assertEqual(descriptions, ["Açaí e pão de queijo", "Matrícula – março"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
