"""The asaas-sandbox program as a child process, for the Python tests."""
import os
import shutil
import subprocess
import tempfile


class SandboxProcess:
    """asaas-sandbox on an ephemeral loopback port. `info` holds its start-up
    lines (API_ROOT, CA_FILE, and API_KEY when none was given); `root` and
    `ca` are the first two. Its data lives in `data_dir`, or in a folder of
    its own removed by close()."""

    def __init__(self, *args, prefix="asaas-sandbox-test-", data_dir=None):
        self.dir = data_dir or tempfile.mkdtemp(prefix=prefix)
        self._own_dir = data_dir is None
        # The request log goes nowhere: nobody reads it, and a full pipe
        # would stop the sandbox.
        self.proc = subprocess.Popen(
            [os.environ["SANDBOX_PROGRAM"], "--port", "0", "--dir", self.dir, *args],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.info = {}
        for line in self.proc.stdout:
            line = line.strip()
            if line == "READY":
                break
            k, _, v = line.partition("=")
            self.info[k] = v
        self.root, self.ca = self.info["API_ROOT"], self.info["CA_FILE"]

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()
        if self._own_dir:
            shutil.rmtree(self.dir, ignore_errors=True)
