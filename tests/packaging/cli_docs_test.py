#!/usr/bin/env python3
"""The asaas tool's man page and bash completion against the tool itself:
every command, option and exit status the tool's help shows is in the man
page, and the completion offers exactly the tool's commands and options."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

ASAAS, COMPLETION, MAN_PAGE = (os.path.abspath(a) for a in sys.argv[1:4])


def help_of(path):
    out = subprocess.run([ASAAS, *path, "--help"], capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, LC_ALL="C.UTF-8"))
    assert out.returncode == 0, out.stderr
    return out.stdout


def parse_help(text):
    """Options (name -> takes a value) and subcommands of one help page."""
    options, commands, section = {}, [], None
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            section = line[:-1]
            continue
        m = re.match(r"^  (\S+)(?: (\S+))?", line)
        if not m:
            continue
        if section == "Opções":
            for name in m.group(1).split(","):
                if name.startswith("--"):
                    kind = m.group(2) or ""
                    options[name] = kind if kind.isupper() else None
        elif section == "Subcomandos":
            commands.append(m.group(1))
    return options, commands


def command_tree():
    """{command path (tuple): (options, subcommands)} from the tool's help."""
    tree, todo = {}, [()]
    while todo:
        path = todo.pop()
        options, commands = parse_help(help_of(path))
        tree[path] = (options, commands)
        todo += [path + (c,) for c in commands]
    return tree


class CliDocs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = command_tree()
        cls.globals = cls.tree[()][0]
        with open(MAN_PAGE, encoding="utf-8") as f:
            cls.man = f.read()

    def complete(self, *lines):
        """COMPREPLY of the completion for each line; the word being completed
        is the last one (empty after a trailing space)."""
        script = [f"source {COMPLETION!r}"]
        for line in lines:
            words = line.split(" ")
            quoted = " ".join("'" + w + "'" for w in words)
            script.append(f"COMP_WORDS=({quoted}); COMP_CWORD={len(words) - 1}; _asaas asaas; "
                          "echo \"${COMPREPLY[*]}\"")
        with tempfile.TemporaryDirectory() as cwd:
            open(os.path.join(cwd, "pix.png"), "w").close()
            out = subprocess.run(["bash", "-c", "\n".join(script)], capture_output=True,
                                 text=True, cwd=cwd, timeout=60)
        self.assertEqual(out.stderr, "")
        return [set(r.split()) for r in out.stdout.split("\n")[:len(lines)]]

    def test_man_page_has_every_command_and_option(self):
        man = self.man.replace("\\-", "-")
        for path, (options, commands) in self.tree.items():
            if not path:
                continue
            entry = rf"(?m)^\.SS {re.escape(path[-1])}$" if commands else \
                rf"(?m)^\.B {re.escape(' '.join(path))}( |$)"
            self.assertIsNotNone(re.search(entry, man), f"no entry for {' '.join(path)}")
            for option in options:
                self.assertIn(option, man, f"{' '.join(path)} {option}")

    def test_man_page_has_every_exit_status(self):
        footer = help_of(())
        statuses = re.findall(r"(\d) [a-zà-ú]", footer.split("Saída:")[1])
        self.assertIn("0", statuses, footer)
        section = self.man.split(".SH EXIT STATUS")[1].split(".SH ")[0]
        for status in statuses:
            self.assertIsNotNone(re.search(rf"(?m)^\.B {status}$", section), f"exit {status}")

    def test_completion_offers_the_commands_and_options_of_the_tool(self):
        paths = list(self.tree)
        lines = ["asaas " + " ".join(p + ("",)) for p in paths]
        lines += ["asaas " + " ".join(p + ("--",)) for p in paths]
        replies = self.complete(*lines)
        for path, reply in zip(paths, replies[:len(paths)]):
            self.assertEqual(reply, set(self.tree[path][1]), path)
        for path, reply in zip(paths, replies[len(paths):]):
            expected = set(self.globals) | set(self.tree[path][0])
            self.assertEqual(reply, expected, path)

    def test_completion_after_an_option(self):
        # Each value-taking option: its value is a file name, or not completed.
        cases, expected = [], []
        for path, (options, _) in self.tree.items():
            for option, kind in options.items():
                if kind is None:
                    continue
                cases.append("asaas " + " ".join(path + (option, "")))
                expected.append({"pix.png"} if kind == "ARQUIVO" else set())
        # A value is not taken for a command, nor a flag's neighbour for a value.
        cases += ["asaas --limit 5 ", "asaas --config customers li", "asaas --json cu",
                  "asaas payments --all pi", "asaas customers list --name x "]
        expected += [set(self.tree[()][1]), {c for c in self.tree[()][1] if c.startswith("li")},
                     {"customers"}, {"pix"}, set()]
        self.assertEqual(self.tree[("payments", "pix")][0]["--png"], "ARQUIVO")
        for line, reply, want in zip(cases, self.complete(*cases), expected):
            self.assertEqual(reply, want, line)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
