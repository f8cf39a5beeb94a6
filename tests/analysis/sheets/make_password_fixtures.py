#!/usr/bin/python3
"""Writes the password-protected workbooks the import tests read: password.xls (Excel 97-2003,
RC4 CryptoAPI) and password.xlsx (ECMA-376 standard encryption, as Excel 2007 writes it), both
saved by LibreOffice from 门诊结算202612.xls/.xlsx with the password "医保123", and checks
with msoffcrypto-tool that each opens again with that password. Needs the writers that
`RZ_FIXTURE_WRITERS=1 scripts/bootstrap` installs; run from this folder:
    python3 make_password_fixtures.py
The files are small and committed; the tests do not need these writers."""
import os
import shutil
import socket
import subprocess
import tempfile
import time
import zipfile

import msoffcrypto
import uno
from com.sun.star.beans import NamedValue, PropertyValue

PASSWORD = "医保123"


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def named(name, value):
    v = NamedValue()
    v.Name = name
    v.Value = value
    return v


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    port = free_port()
    # a throwaway home keeps the office's own profile out of the developer's
    office = subprocess.Popen(
        ["soffice", "--headless", "--invisible",
         "--norestore", "--accept=socket,host=127.0.0.1,port=%d;urp;" % port],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        env=dict(os.environ, HOME=profile))
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(120):
            try:
                ctx = resolver.resolve(
                    "uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext" % port)
                break
            except Exception:
                time.sleep(0.5)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

        def save(source, target, media):
            doc = desktop.loadComponentFromURL(
                uno.systemPathToFileUrl(os.path.abspath(source)), "_blank", 0,
                (prop("Hidden", True),))
            uno.invoke(doc, "storeToURL",
                       (uno.systemPathToFileUrl(os.path.abspath(target)),
                        uno.Any("[]com.sun.star.beans.PropertyValue", tuple(media))))
            doc.close(True)

        # Excel 97-2003: the filter takes the password as it stands
        save("门诊结算202612.xls", "password.xls",
             [prop("FilterName", "MS Excel 97"), prop("Password", PASSWORD)])
        # OOXML: the password travels as encryption data
        save("门诊结算202612.xlsx", "password.xlsx",
             [prop("FilterName", "Calc MS Excel 2007 XML"),
              prop("EncryptionData",
                   uno.Any("[]com.sun.star.beans.NamedValue",
                           (named("OOXPassword", PASSWORD), named("CryptoType", "Standard"))))])
    finally:
        office.terminate()
        office.wait()
        shutil.rmtree(profile, ignore_errors=True)

    # both really are encrypted, and open with the password
    for name in ("password.xls", "password.xlsx"):
        with open(name, "rb") as f:
            book = msoffcrypto.OfficeFile(f)
            assert book.is_encrypted(), name
            book.load_key(password=PASSWORD)
            with tempfile.TemporaryFile() as out:
                book.decrypt(out)
                out.seek(0)
                head = out.read(8)
                if name.endswith("xlsx"):
                    out.seek(0)
                    assert "xl/workbook.xml" in zipfile.ZipFile(out).namelist(), name
                else:
                    assert head == bytes.fromhex("D0CF11E0A1B11AE1"), name
        print(name, "encrypted, opens with the password")


main()
