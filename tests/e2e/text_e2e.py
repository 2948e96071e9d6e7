"""Texts beyond ASCII on their way to the printer and back: a preview job
whose job name and file names hold them reaches the job-server double with
its paths in UTF-8; the media and ink names the printer reports in UTF-8
come back as they are named in the returned ticket, and printer state
texts in UTF-8 or Latin-1 are the device's status text. One jdfsvc, the
double played by hand.

Usage: text_e2e.py BUILD_BIN WORK_BASE"""
import os
import sys

import harness
import peers
from harness import jdf

GROUP = harness.Group("text")
setUpModule, tearDownModule = GROUP.start, GROUP.stop

PDF = b"%PDF-1.4\n% texts beyond ASCII\n%%EOF\n"
COMPLETED = 7


class TextTestCase(harness.ConnectorTestCase):
    group = GROUP

    @classmethod
    def setUpClass(cls):
        cls.returns = GROUP.recorder()

    def submit(self, jdf_bytes, contents=()):
        response = self.connector.submit(jdf_bytes, contents, return_jmf=self.returns.url("/return"))
        self.assertEqual(response.get("ReturnCode"), "0", self.connector.log_tail())
        return harness.queue_entry_id(response)


class PathsToThePrinter(TextTestCase):
    def test_a_preview_job_named_beyond_ascii_reaches_the_printer_with_utf8_paths(self):
        job_id = "TEXT-PREVIEW"
        file_name, preview_name = "\u00c9preuve-\u00fc\u21921.pdf", "\u00c9preuve-\u00fc.png"
        escaped = {name: "".join("%%%02X" % byte if byte > 0x7e else chr(byte)
                                 for byte in name.encode()) for name in (file_name, preview_name)}
        content = peers.GatedContent({escaped[file_name]: PDF, escaped[preview_name]: b"PNG"})
        self.addCleanup(content.stop)
        content.release(escaped[preview_name])
        ticket = harness.printable_job(job_id, ["x.pdf"]).replace(
            b"cid:x.pdf", content.url(escaped[file_name]).encode()).replace(
            b"<ResourcePool>", ('<ResourcePool><Preview ID="pv" Class="Parameter" Status="Available" URL="%s"/>'
                                % content.url(escaped[preview_name])).encode()).replace(
            harness.job_name(job_id).encode(), "Affiche d\u2019\u00e9t\u00e9 \u00fc".encode())
        self.submit(ticket)

        # The preview stands in for the file until it is fetched.
        [record] = self.wait_until(lambda: self.double.imports(), 20, "the preview's import")
        properties = dict(record.properties)
        self.assertEqual(properties["EnableFastImport"], "true")
        preview_path = properties["PathToGIF"]
        self.assertEqual(os.path.basename(preview_path), preview_name)
        with open(preview_path, "rb") as f:
            self.assertEqual(f.read(), b"PNG")

        # The fetched file is moved into place by its path.
        content.release(escaped[file_name])
        moves = self.wait_until(lambda: [arguments for operation, arguments in self.double.calls()
                                         if operation == "MoveRTLInPlace"], 20, "the fetched file's move")
        printer_job, path = moves[0].split("|", 1)
        self.assertEqual(int(printer_job), record.id)
        self.assertEqual(os.path.basename(path), file_name)
        self.assertEqual(os.path.dirname(path), os.path.dirname(preview_path))


class TextsFromThePrinter(TextTestCase):
    def test_media_and_ink_names_in_utf8_come_back_as_named(self):
        job_id = "TEXT-MEDIA"
        entry = self.submit(harness.printable_job(job_id, ["page.pdf"]), [("page.pdf", PDF)])
        printer_job = self.imported(job_id).id
        self.double.emit("ImportStateChanged", stage=12, status=1, transactionId=printer_job, jobId=printer_job)
        media_product, media_name, ink = "B\u00e2che-54", "B\u00e2che \u00e9tendue \u2013 mat", "Wei\u00df"
        self.double.emit("TicketStateChanged", status=3, ticketId=printer_job, jobId=printer_job)
        self.double.emit("PrintingImageComplete", jobId=printer_job, jobName=harness.job_name(job_id),
                         printFunction=1, copiesPrinted=1, totalCopies=1, completed="true", canceled="false",
                         timeStarted="2026-12-14 10:00:01", timeDuration=30, timeUnits="seconds", imageWidth=50,
                         imageLength=20, mediaLength=20, printsPerJob=1, mediaName=media_name,
                         mediaIntegrationId=media_product, mediaType="Web", mediaWidth=54, mediaPrinted=7.5,
                         mediaUnits="inches", ink=["C:0.25:ml", "%s:0.5:ml" % ink])
        self.double.emit("TicketStateChanged", status=0, ticketId=printer_job, jobId=printer_job)
        self.ticket_reaches(entry, timeout=30, STATE=COMPLETED)
        document = peers.assert_returned_once(self, self.returns, job_id, completed=True)

        # The printer's media is not the ticket's: it is added as named.
        used = [m for m in document.find(jdf("ResourcePool")).findall(jdf("Media"))
                if m.get("ProductID") == media_product]
        self.assertEqual([m.get("DescriptiveName") for m in used], [media_name])
        separations = {part.get("Separation") for part in document.iter(jdf("Part")) if part.get("Separation")}
        self.assertIn(ink, separations)

    def test_state_texts_in_utf8_or_latin1_are_the_status_text(self):
        # A surrogate escape goes to the double as the byte it stands for.
        utf8, latin1 = "T\u00eate 2 \u2192 ferm\u00e9e", "Kopf \udcfcber 40 \udcb0C"
        self.double.emit("PrinterStateChanged", state=6, detail=[utf8, latin1])
        query = ('<Query ID="Q-TEXT-STATUS" Type="Status" xsi:type="QueryStatus">'
                 '<StatusQuParams DeviceDetails="Brief"/></Query>')

        def status_details():
            info = self.connector.response(harness.jmf_document(query)).find(jdf("DeviceInfo"))
            return info.get("StatusDetails") if info.get("DeviceStatus") == "Down" else None

        self.assertEqual(self.wait_until(status_details, 20, "Status telling the device down"),
                         "|" + utf8 + "|Kopf \u00fcber 40 \u00b0C")
        self.double.emit("PrinterStateChanged", state=1)


if __name__ == "__main__":
    sys.exit(harness.run_tests())
