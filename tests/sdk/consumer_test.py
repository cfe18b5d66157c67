#!/usr/bin/env python3
"""A program outside the tree builds against the installed SDK and runs
against the sandbox: install to a scratch prefix, find_package(QDAsaas),
build the examples, run them."""
import datetime
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import ssl
import tempfile
import threading
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sandbox_process import SandboxProcess  # noqa: E402

BUILD = os.environ["QD_BUILD_DIR"]
SOURCE = os.environ["QD_SOURCE_DIR"]


def run(*args, **kw):
    r = subprocess.run(args, capture_output=True, text=True, timeout=600, **kw)
    assert r.returncode == 0, f"{args}: {r.returncode}\n{r.stdout}\n{r.stderr}"
    return r


class ConsumerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="qdasaas-sdk-")
        run("cmake", "--install", BUILD, "--prefix", cls.prefix, "--component", "sdk")
        cls.build = os.path.join(cls.prefix, "examples-build")
        configure = ["cmake", "-S", os.path.join(SOURCE, "examples"), "-B", cls.build, "-G",
                     "Ninja", "-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_PREFIX_PATH=" + cls.prefix,
                     "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
                     # As Ubuntu links by default: a library the program does
                     # not call directly is not named by it.
                     "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--as-needed"]
        run(*configure)
        run("cmake", "--build", cls.build, "-j2")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def test_package_layout(self):
        files = {os.path.relpath(os.path.join(d, f), self.prefix)
                 for d, _, fs in os.walk(self.prefix) for f in fs
                 if not d.startswith(self.build)}
        headers = {os.path.basename(f) for f in files if f.startswith("include/qdasaas/")}
        self.assertTrue({"QDAsaas.h", "QDAsaasTypes.h", "QDAsaasFailure.h", "QDCloud.h",
                         "QDCloudFailure.h", "QDDateTime.h",
                         "QDQrEncoder.h", "QDQrData.h"} <= headers, headers)
        self.assertFalse({"AsaasFrame.h", "AsaasJson.h", "AsaasUrl.h", "AsaasRecords.h",
                          "AsaasPage.h"} & headers)
        names = {os.path.basename(f) for f in files}
        for lib in ("client", "transport", "qrencoder"):
            self.assertIn(f"libqdasaas-{lib}.a", names)
            self.assertIn(f"libqdasaas-{lib}.so.1", names)
        so = next(os.path.join(self.prefix, f) for f in files
                  if f.endswith("libqdasaas-client.so.1"))
        self.assertIn("SONAME", run("objdump", "-p", so).stdout)
        self.assertRegex(run("objdump", "-p", so).stdout, r"SONAME\s+libqdasaas-client\.so\.1")
        # Each installed library finds its siblings beside it.
        for lib in ("client", "transport", "qrencoder", "qrcode"):
            path = os.path.join(os.path.dirname(so), f"libqdasaas-{lib}.so.1")
            self.assertRegex(run("readelf", "-d", path).stdout, r"R(UN)?PATH.*\[\$ORIGIN\]", lib)

        pc_dir = os.path.dirname(next(os.path.join(self.prefix, f) for f in files
                                      if f.endswith("pkgconfig/qdasaas.pc")))
        env = dict(os.environ, PKG_CONFIG_PATH=pc_dir)
        flags = run("pkg-config", "--cflags", "--libs", "qdasaas", env=env).stdout.split()
        include = next(f[2:] for f in flags if f.startswith("-I"))
        self.assertTrue(os.path.isfile(os.path.join(include, "QDAsaas.h")))
        self.assertIn("-lqdasaas-client", flags)

        # Nothing of the source tree leaks into a consumer's build.
        with open(os.path.join(self.build, "compile_commands.json")) as f:
            commands = f.read()
        self.assertNotIn(SOURCE + "/client", commands)
        self.assertNotIn(SOURCE + "/transport", commands)

    def test_examples_against_the_sandbox(self):
        data = tempfile.mkdtemp(prefix="qdasaas-sdk-sbx-")
        sandbox = SandboxProcess("--seed", data_dir=data)
        try:
            info = sandbox.info
            env = dict(os.environ, ASAAS_API_KEY=info["API_KEY"],
                       ASAAS_API_ROOT=info["API_ROOT"], ASAAS_CA_FILE=info["CA_FILE"])
            env.pop("LD_LIBRARY_PATH", None)
            exe = lambda name: os.path.join(self.build, name)

            # A program linking only the client library: the transport is not
            # named by it, so the client finds it beside itself.
            needed = run("readelf", "-d", exe("list_customers")).stdout
            self.assertIn("libqdasaas-client.so.1", needed)
            self.assertNotIn("libqdasaas-transport", needed)

            listed = run(exe("list_customers"), env=env).stdout
            self.assertIn("3 customers", listed)
            customer = re.search(r"^(cus_\w+)\t", listed, re.M).group(1)

            png = os.path.join(data, "pix.png")
            out = run(exe("pix_charge"), "52998224725", "Maria", "89.90", png,
                      env=env).stdout.splitlines()
            self.assertTrue(out[0].startswith("pay_"))
            decoded = run("zbarimg", "-q", "--raw", png).stdout.strip()
            self.assertEqual(decoded, out[2])

            out = run(exe("subscription_charges"), customer, "49.90", env=env).stdout
            self.assertRegex(out, r"^sub_\w+ ACTIVE\npay_\w+\t\d{4}-\d\d-\d\d\t49.9\tPENDING\t")

            # A refusal reaches the consumer as the SDK's exception.
            r = subprocess.run([exe("subscription_charges"), "cus_none", "10"], env=env,
                               capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("Error API Asaas", r.stderr)
        finally:
            sandbox.close()
            shutil.rmtree(data, ignore_errors=True)


    def test_webhook_receiver_processes_each_event_once(self):
        exe = os.path.join(self.build, "webhook_receiver")
        if not os.path.exists(exe):
            self.skipTest("cpp-httplib not found by the examples")
        token = "Yt5Kd9Wm3Qx7Bn1Rv6Hc2Lp8Zg4Fs0Ja"
        data = tempfile.mkdtemp(prefix="qdasaas-sdk-hook-")
        sandbox = SandboxProcess("--webhook-duplicates", data_dir=data)
        receiver = subprocess.Popen([exe, "0", os.path.join(data, "processed.txt")],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                    env=dict(os.environ, WEBHOOK_TOKEN=token))
        out, err = queue.Queue(), queue.Queue()
        threading.Thread(target=lambda: [out.put(l) for l in receiver.stdout], daemon=True).start()
        threading.Thread(target=lambda: [err.put(l) for l in receiver.stderr], daemon=True).start()
        try:
            info = sandbox.info
            ctx = ssl.create_default_context(cafile=info["CA_FILE"])

            def post(path, body):
                req = urllib.request.Request(
                    info["API_ROOT"] + path, data=json.dumps(body).encode(),
                    headers={"access_token": info["API_KEY"], "Content-Type": "application/json"})
                with urllib.request.urlopen(req, context=ctx, timeout=60) as r:
                    return json.load(r)

            port = out.get(timeout=60).split()[1]
            url = f"http://127.0.0.1:{port}/"
            post("webhooks", {"name": "Exemplo", "url": url, "email": "ti@exemplo.com.br",
                              "enabled": True, "interrupted": False, "authToken": token,
                              "sendType": "SEQUENTIALLY", "events": ["PAYMENT_CREATED"]})
            customer = post("customers", {"name": "Maria", "cpfCnpj": "52998224725"})
            due = (datetime.date.today() + datetime.timedelta(days=3)).isoformat()
            pay = post("payments", {"customer": customer["id"], "billingType": "PIX",
                                    "value": 15, "dueDate": due})
            line = out.get(timeout=60).split()
            self.assertEqual(line[1:2] + line[3:5], ["PAYMENT_CREATED", pay["id"], "PENDING"])
            self.assertTrue(err.get(timeout=60).startswith("duplicate ignored: " + line[2]))

            forged = urllib.request.Request(url, data=b'{"event": "PAYMENT_RECEIVED"}',
                                            headers={"asaas-access-token": "y" * 32})
            with self.assertRaises(urllib.error.HTTPError) as refused:
                urllib.request.urlopen(forged, timeout=30)
            self.assertEqual(refused.exception.code, 401)
        finally:
            receiver.terminate()
            receiver.wait(10)
            sandbox.close()
            shutil.rmtree(data, ignore_errors=True)
        self.assertEqual(receiver.returncode, 0)
        self.assertTrue(out.empty())

if __name__ == "__main__":
    unittest.main(verbosity=2)
