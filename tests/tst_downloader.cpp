/*
 * Checks how FileDownloader judges a server's answer, reads the body, reports progress and cleans
 * up, first against a scripted client and then against a server on the local machine. A transfer
 * test prepares the client or server, connects a Watch to the downloader and calls DownloadFile,
 * which returns once the transfer has ended, failed or been cancelled. The verdict is read from
 * three places: the returned bool, the signals the Watch recorded and the target file on disk.
 * Timers and handlers must be in place before that call, because the test regains control only
 * after it.
 */
#include "FileDownloader.h"
#include "HttpClient.h"
#include "LocalHttpServer.h"
#include "QtHttpClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Zavo;

namespace {

// Feeds the downloader exact header blocks and body chunks.
class FakeClient : public HttpClient
{
public:
    // header() answers from contentLength and never parses this text. A test that announces a size
    // therefore sets both fields, and the two may disagree.
    QString headers;
    QString contentLength;
    bool sendContentLength = true;
    // One entry is handed out per read. Once the list is empty, reads still succeed but deliver an
    // empty block, which stands for the end of the body.
    QList<QByteArray> chunks;
    mutable int busyPolls = 0; // stillExecuting() is true this many times; -1: always
    // Serves two cases: with refuseExecute it is the reason execute() returns false, and without
    // it error() reports it after a request that started normally.
    HttpError requestFailure;  // the answer never came
    bool refuseExecute = false;
    // Counted from 0 over the whole life of the client, since reads is not reset between
    // downloads.
    int failReadAt = -1; // the read of this index fails
    HttpError readFailure{5, QStringLiteral("read failed")};

    // what the downloader did
    QString url_;
    QString userName, password, operation;
    QByteArray requestHeaders;
    int executes = 0, cancels = 0, reads = 0;

    void setUrl(const QString& url) override { url_ = url; }
    QString url() const override { return url_; }
    void setUserName(const QString& value) override { userName = value; }
    void setPassword(const QString& value) override { password = value; }
    bool execute(const QString& op, const QByteArray& extra) override
    {
        ++executes;
        operation = op;
        requestHeaders = extra;
        // A new request clears an earlier read error, so a client can serve a second download. A
        // refused one stores the reason at once.
        m_error = refuseExecute ? requestFailure : HttpError{};
        return !refuseExecute;
    }
    bool stillExecuting() const override
    {
        // With busyPolls at 3 the calls give true, true, true and then false. With -1 neither
        // branch is taken, so the answer stays true and only a cancel can end the wait. The
        // counter is mutable because the interface declares this method const.
        if (busyPolls > 0)
            --busyPolls;
        else if (busyPolls == 0)
            return false;
        return true;
    }
    QString headerBlock() const override { return headers; }
    QString header(const QString& name) const override
    {
        // Knows a single header name, compared with exact case. A null string means the header is
        // absent, which is how a test plays a server that sends no size.
        return name == u"Content-Length" && sendContentLength ? contentLength : QString();
    }
    bool getChunk(int maxBytes, QByteArray* block) override
    {
        block->clear();
        // The counter is compared before it goes up, so index 0 is the first read and the default
        // -1 never matches. A failing read takes nothing from chunks and leaves the block empty.
        if (reads++ == failReadAt) {
            m_error = readFailure;
            return false;
        }
        // Whatever a chunk holds beyond maxBytes is dropped, not kept for the next read, so a
        // chunk must fit into the block size the downloader asks for.
        if (!chunks.isEmpty())
            *block = chunks.takeFirst().left(maxBytes);
        return true;
    }
    void cancel() override { ++cancels; }
    // The error of the latest execute() or getChunk() wins. Without one, requestFailure shows
    // through, so a set requestFailure makes error() report a failure even though execute()
    // returned true.
    HttpError error() const override { return m_error.isSet() ? m_error : requestFailure; }

private:
    mutable HttpError m_error;
};

// Records what the downloader signals, in order. The lambdas capture this, so a Watch must not be
// copied or moved, and it has to stay alive for as long as the downloader may emit. The tests
// declare it right after the downloader and before any handler of their own, so that its slots run
// first.
struct Watch
{
    QStringList errors, events, progress;
    int complete = 0;
    explicit Watch(FileDownloader& downloader)
    {
        QObject::connect(&downloader, &FileDownloader::DownloadErrors, &downloader,
                         [this](const QString& text) { errors << text; });
        QObject::connect(&downloader, &FileDownloader::DownloadEvents, &downloader,
                         [this](const QString& text) { events << text; });
        QObject::connect(&downloader, &FileDownloader::DownloadProgress, &downloader,
                         [this](const QString& text) { progress << text; });
        QObject::connect(&downloader, &FileDownloader::DowloadComplete, &downloader, [this] { ++complete; });
    }
};

// Builds a repeatable body of lower-case letters. Because 7 and 26 have no common factor, the
// pattern runs through all 26 letters before it repeats: a, h, o, v, c and so on. A lost, doubled
// or shifted block therefore shows in a comparison, unless the shift is a multiple of 26.
QByteArray bodyOf(int size)
{
    // The bytes start out undefined, so the loop has to fill every one of them.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7) % 26);
    return bytes;
}

// A file that cannot be opened yields a marker instead of an empty array, so a missing file is
// never taken for an empty one. bodyOf() makes letters only and cannot produce the marker.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed QVERIFY leaves only this helper: the test is marked as failed, but the caller runs
    // on. The macro returns without a value, which is why the function is void.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Says 200 bytes in the text, but the size the downloader gets from the fake still comes from
// contentLength.
const QString ok200 = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n");

} // namespace

// Qt Test runs each private slot as a test. Where a slot with the same name plus _data exists, it
// runs first and the test is repeated for each row it added, with QFETCH picking the values by
// column name.
class TestDownloader : public QObject
{
    Q_OBJECT
private slots:
    // ---- decisions, with exact header blocks from a fake client ----

    void answersThatAreNotAFile_data()
    {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("contentLength");
        QTest::addColumn<QString>("error");
        // True exactly in the rows whose error is empty: an answer without a usable size counts as
        // a finished download, not as a failure.
        QTest::addColumn<bool>("result");
        const QString url = QStringLiteral("http://update.example.net/Soft/Zavo/setup-Zavo.exe");
        QTest::newRow("204") << QStringLiteral("HTTP/1.1 204 No Content\r\n\r\n") << QString()
                             << QStringLiteral("Nothing to download!") << false;
        // The version differs in one digit from the other rows, but the line keeps its layout, so
        // the code is still found.
        QTest::newRow("401") << QStringLiteral("HTTP/1.0 401 Unauthorized\r\n\r\n") << QString()
                             << QStringLiteral("Authorization failed!") << false;
        QTest::newRow("404 quotes the address")
            << QStringLiteral("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n") << QStringLiteral("9")
            << QString(QStringLiteral("The file, \"") + url + QStringLiteral("\" was not found!")) << false;
        // The line breaks off where the status code should stand. This gets a message of its own,
        // different from that of an empty block.
        QTest::newRow("11 characters ending in CR LF")
            << QStringLiteral("HTTP/1.1 \r\n") << QString() << QStringLiteral("Cannot establish connection.")
            << false;
        // With no first line to quote, the message carries a placeholder.
        QTest::newRow("empty block") << QString() << QString()
                                     << QStringLiteral(
                                            "The server returned the following response:\r\r<nothing>")
                                     << false;
        // The line is cut at the LF, so its CR stays at the end of the message. The expected text
        // needs that trailing \r.
        QTest::newRow("500 shows its first line")
            << QStringLiteral("HTTP/1.1 500 Internal Server Error\r\nServer: test\r\n\r\n") << QString()
            << QStringLiteral(
                   "The server returned the following response:\r\rHTTP/1.1 500 Internal Server Error\r")
            << false;
        // In "HTTP/1.1 200" the code starts at index 9, in "HTTP/2 200" at index 7. The shorter
        // version moves it out of place, so even a 200 with a size ends as an unexpected response.
        QTest::newRow("status read by position, not by meaning")
            << QStringLiteral("HTTP/2 200 OK\r\n\r\n") << QStringLiteral("5")
            << QStringLiteral("The server returned the following response:\r\rHTTP/2 200 OK\r") << false;
        // The first line counts only if a line end closes it, so unterminated text is reported
        // like an empty block.
        QTest::newRow("no line end at all")
            << QStringLiteral("garbage that goes on") << QString()
            << QStringLiteral("The server returned the following response:\r\r<nothing>") << false;
        QTest::newRow("200 without size") << ok200 << QString() << QString() << true;
        // Size 0, a missing size and a size without digits all lead to the same end: success,
        // completion signalled and nothing read or written.
        QTest::newRow("206 with size 0") << QStringLiteral("HTTP/1.1 206 Partial Content\r\n\r\n")
                                         << QStringLiteral("0") << QString() << true;
        QTest::newRow("size not a number") << ok200 << QStringLiteral("many") << QString() << true;
        // Half of one lies exactly between 0 and 1, and the even neighbour is 0.
        QTest::newRow("size below one half rounds to 0")
            << ok200 << QStringLiteral("0.5") << QString() << true;
        // The largest size that fits is 2147483647. This one is refused before any byte of the
        // body is read.
        QTest::newRow("size beyond 32 bits")
            << ok200 << QStringLiteral("3000000000") << QStringLiteral("Error: Overflow occurred.") << false;
    }
    void answersThatAreNotAFile()
    {
        QFETCH(QString, headers);
        QFETCH(QString, contentLength);
        QFETCH(QString, error);
        QFETCH(bool, result);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("setup-Zavo.exe"));
        // Puts a file in the way, so that the test can tell "left alone" from "deleted" and from
        // "emptied".
        writeFile(target, "older installer");

        FakeClient client;
        client.headers = headers;
        client.contentLength = contentLength;
        // A body is on offer in every row, so the later check that no read took place means
        // something.
        client.chunks = {bodyOf(9)};
        FileDownloader downloader(&client);
        Watch watch(downloader);
        const bool done =
            downloader.DownloadFile(QStringLiteral("http://update.example.net/Soft/Zavo/setup-Zavo.exe"),
                                    target, QStringLiteral("user"), QStringLiteral("secret"));

        QCOMPARE(done, result);
        // Compares the whole list, so a second message for the same failure would fail the test
        // too.
        QCOMPARE(watch.errors, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(watch.complete, error.isEmpty() ? 1 : 0);
        QVERIFY(watch.progress.isEmpty());
        QCOMPARE(client.reads, 0);
        QCOMPARE(readFile(target), QByteArray("older installer")); // no file is touched
        // The request itself.
        QCOMPARE(watch.events, QStringList{QStringLiteral("Getting file information")});
        QCOMPARE(client.operation, QStringLiteral("GET"));
        // The range asks for everything from the first byte on. A server may answer it with 206 or
        // ignore it and send 200, which is why both codes are accepted.
        QCOMPARE(client.requestHeaders, QByteArray("Range: bytes=0-\r\n"));
        QCOMPARE(client.userName, QStringLiteral("user"));
        QCOMPARE(client.password, QStringLiteral("secret"));
        QVERIFY(client.cancels >= 1); // the connection is released at the end
    }

    void clientFailuresBeforeTheAnswer()
    {
        // The first pass has execute() refuse the request. In the second the request starts, stays
        // busy for three polls and only then turns out to have failed. Both must end in the same
        // message.
        for (const bool atExecute : {true, false}) {
            QTemporaryDir dir;
            FakeClient client;
            client.refuseExecute = atExecute;
            client.busyPolls = 3;
            client.requestFailure = {99, QStringLiteral("Host not found")};
            FileDownloader downloader(&client);
            Watch watch(downloader);
            QVERIFY(!downloader.DownloadFile(QStringLiteral("http://nowhere.invalid/a.exe"),
                                             dir.filePath(QStringLiteral("a.exe"))));
            // Only the text of the error is quoted here. Its number, 99, does not appear, unlike
            // in the message for a failed read.
            QCOMPARE(watch.errors, QStringList{QStringLiteral("Error: Host not found occurred.")});
            QCOMPARE(watch.complete, 0);
            QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.exe"))));
        }
    }

    // Covers the size half of the rule by calling the parser directly. The percentage half shows
    // in the progress values of progressFollowsEveryRead.
    void sizesAndPercentagesRoundHalvesToEven_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<int>("size");
        QTest::newRow("plain") << QStringLiteral("1024") << true << 1024;
        // Blanks are removed inside the number as well as around it, so "1 024" reads as 1024 and
        // not as 1.
        QTest::newRow("blanks skipped") << QStringLiteral(" 1 024\t") << true << 1024;
        // Together with the next row this fixes the rounding: 12.5 goes down to 12 and 13.5 goes
        // up to 14, each to its even neighbour. Plain rounding up would give 13 for the first.
        QTest::newRow("12.5 to even") << QStringLiteral("12.5") << true << 12;
        QTest::newRow("13.5 to even") << QStringLiteral("13.5") << true << 14;
        // Digits are taken up to the first character that does not belong to a number. Text that
        // starts without any gives 0 and still counts as fitting.
        QTest::newRow("leading part only") << QStringLiteral("77abc") << true << 77;
        QTest::newRow("empty") << QString() << true << 0;
        QTest::newRow("word") << QStringLiteral("abc") << true << 0;
        QTest::newRow("largest") << QStringLiteral("2147483647") << true << 2147483647;
        // One above the signed 32-bit maximum: the function returns false and sets the result to
        // 0, with no wrapping into a negative size.
        QTest::newRow("one more") << QStringLiteral("2147483648") << false << 0;
        QTest::newRow("absurd") << QStringLiteral("99999999999999999999999999999") << false << 0;
    }
    void sizesAndPercentagesRoundHalvesToEven()
    {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        QFETCH(int, size);
        // Starts at a value no row expects, so the comparison proves that the function writes its
        // result even when it returns false.
        qint32 value = -1;
        QCOMPARE(FileDownloader::announcedSize(text, &value), fits);
        QCOMPARE(value, size);
    }

    void progressFollowsEveryRead()
    {
        // 5 of 200 bytes is 2.5 % → "2"; 7 of 200 is 3.5 % → "4"; a block of one byte does not
        // end the body, and the last, empty read repeats the last value.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("file.bin"));
        const QByteArray body = bodyOf(200);
        FakeClient client;
        client.headers = ok200;
        client.contentLength = QStringLiteral("200");
        // The third read brings the total to 8 of 200, exactly 4 %, so "4" is reported twice in a
        // row. Four chunks and the closing empty read make five reports, none of them dropped as a
        // repeat.
        client.chunks = {body.left(5), body.mid(5, 2), body.mid(7, 1), body.mid(8, 192)};
        FileDownloader downloader(&client);
        Watch watch(downloader);
        QVERIFY(downloader.DownloadFile(QStringLiteral("http://h/file.bin"), target));
        QCOMPARE(watch.progress, (QStringList{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("4"),
                                              QStringLiteral("100"), QStringLiteral("100")}));
        QCOMPARE(watch.complete, 1);
        QVERIFY(watch.errors.isEmpty());
        QCOMPARE(readFile(target), body);
    }

    void wrongBodyLengthsLeaveNoFile_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("progress");
        const QByteArray body = bodyOf(300);
        // 150 of 200 bytes is 75 %. The empty read that follows repeats the value and ends the
        // body, and only then is the total found to be 50 bytes short.
        QTest::newRow("shorter") << QList<QByteArray>{body.left(150)}
                                 << QStringList{QStringLiteral("75"), QStringLiteral("75")};
        // The first chunk already reaches the announced 200 bytes, so the second one can only be
        // surplus.
        QTest::newRow("longer") << QList<QByteArray>{body.left(200), body.mid(200, 100)}
                                << QStringList{QStringLiteral("100")};
    }
    void wrongBodyLengthsLeaveNoFile()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, progress);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("file.bin"));
        FakeClient client;
        client.headers = ok200;
        client.contentLength = QStringLiteral("200");
        client.chunks = chunks;
        FileDownloader downloader(&client);
        Watch watch(downloader);
        QVERIFY(!downloader.DownloadFile(QStringLiteral("http://h/file.bin"), target));
        // Too few and too many bytes give the same message; only the progress list tells the two
        // rows apart.
        QCOMPARE(watch.errors, QStringList{QStringLiteral("The connection with the server was reset.")});
        QCOMPARE(watch.complete, 0);
        QCOMPARE(watch.progress, progress); // a longer body stops before its surplus is counted
        QVERIFY(!QFile::exists(target));
    }

    void fileProblemsAreReportedAndCleanedUp()
    {
        QTemporaryDir dir;
        const QByteArray body = bodyOf(200);
        // Returns the error list by value, because the Watch and the downloader end with the call.
        // The client comes in by reference and belongs to the caller, so each block can script it
        // beforehand and it outlives the downloader.
        auto run = [](const QString& target, FakeClient& client) {
            FileDownloader downloader(&client);
            Watch watch(downloader);
            const bool result = downloader.DownloadFile(QStringLiteral("http://h/file.bin"), target);
            return std::make_pair(result, watch.errors);
        };

        // A missing folder is made (one level).
        {
            FakeClient client;
            client.headers = ok200;
            client.contentLength = QStringLiteral("200");
            client.chunks = {body};
            // The temporary folder exists, so "new" is the single level that has to be made.
            const QString target = dir.filePath(QStringLiteral("new/file.bin"));
            const auto [result, errors] = run(target, client);
            QVERIFY(result);
            QVERIFY(errors.isEmpty());
            QCOMPARE(readFile(target), body);
        }
        // A missing parent is not made: the file phase reports it.
        {
            FakeClient client;
            client.headers = ok200;
            client.contentLength = QStringLiteral("200");
            client.chunks = {body};
            // Two levels are absent here. The download must fail without leaving a half-made path
            // behind, which the check on the upper folder confirms.
            const QString target = dir.filePath(QStringLiteral("missing/parent/file.bin"));
            const auto [result, errors] = run(target, client);
            QVERIFY(!result);
            QCOMPARE(errors.size(), 1);
            // What follows "Error " depends on the system, so only the fixed beginning is
            // compared.
            QVERIFY2(errors.first().startsWith(QStringLiteral("Cannot write file to disk.\r\rError ")),
                     qPrintable(errors.first()));
            QVERIFY(!QDir(dir.filePath(QStringLiteral("missing"))).exists());
        }
        // A read that fails in the middle: the partial file goes.
        {
            FakeClient client;
            client.headers = ok200;
            client.contentLength = QStringLiteral("200");
            client.chunks = {body.left(100), body.mid(100)};
            // Read 0 delivers 100 bytes, so a partial file can exist by the time read 1 fails.
            client.failReadAt = 1;
            const QString target = dir.filePath(QStringLiteral("broken.bin"));
            const auto [result, errors] = run(target, client);
            QVERIFY(!result);
            // The network failed, not the disk.
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.first().startsWith(
                         QStringLiteral("دریافت فایل نصب نیمه‌کاره ماند")),
                     qPrintable(errors.first()));
            // Both the number and the text come from the client's readFailure, placed after the
            // Persian sentence.
            QVERIFY(errors.first().endsWith(QStringLiteral("\r\rError 5: read failed")));
            QVERIFY(!QFile::exists(target));
        }
        // The target is a folder: it cannot be written as a file.
        {
            FakeClient client;
            client.headers = ok200;
            client.contentLength = QStringLiteral("200");
            client.chunks = {body};
            // The trailing slash leaves the target without a file name.
            const auto [result, errors] = run(dir.path() + u'/', client);
            QVERIFY(!result);
            QCOMPARE(errors.size(), 1);
            QVERIFY(errors.first().startsWith(QStringLiteral("Cannot write file to disk.")));
            // The clean-up after a failure removes the target file, and it must not take the
            // folder along when the target is one.
            QVERIFY(QDir(dir.path()).exists());
        }
    }

    void tooLittleFreeSpace()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("setup.exe"));
        writeFile(target, "older");
        FakeClient client;
        client.headers = ok200;
        client.contentLength = QStringLiteral("200");
        client.chunks = {bodyOf(200)};
        FileDownloader downloader(&client);
        QString askedAbout;
        // Replaces the question to the real disk. 199 is one byte less than the announced 200, the
        // tightest case that must be refused.
        downloader.setFreeSpaceProbe([&](const QString& path) {
            askedAbout = path;
            return qint64(199);
        });
        Watch watch(downloader);
        QVERIFY(!downloader.DownloadFile(QStringLiteral("http://h/setup.exe"), target));
        QCOMPARE(watch.errors,
                 QStringList{QStringLiteral("There is not enough free space on disk for this file.")});
        // The probe receives the full path of the target, not that of its folder.
        QCOMPARE(askedAbout, target);
        // Space is checked before the first read, so a refusal costs no transfer.
        QCOMPARE(client.reads, 0);
        QVERIFY(!QFile::exists(target)); // the closing step removes the file that stood there
        // The real probe answers for a folder that is still to be made.
        QVERIFY(FileDownloader::freeSpace(dir.filePath(QStringLiteral("not/yet/file.bin"))) > 0);
    }

    // While no answer has come, the target is not the downloader's to remove. Compare
    // tooLittleFreeSpace, where the size is already known and a failure does delete the older
    // file.
    void cancelWhileWaitingTouchesNothing()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("setup.exe"));
        writeFile(target, "older");
        FakeClient client;
        client.busyPolls = -1; // the answer never comes
        FileDownloader downloader(&client);
        Watch watch(downloader);
        // The timer can fire only if DownloadFile handles events while it polls. Without that,
        // this test would never return, as the client stays busy for ever.
        QTimer::singleShot(50, &downloader, &FileDownloader::Cancel);
        QVERIFY(!downloader.DownloadFile(QStringLiteral("http://h/setup.exe"), target));
        // A cancel is silent: no error and no completion, only the return value false.
        QVERIFY(watch.errors.isEmpty());
        QCOMPARE(watch.complete, 0);
        QVERIFY(watch.progress.isEmpty());
        QCOMPARE(readFile(target), QByteArray("older"));
        QVERIFY(client.cancels >= 1);
    }

    void cancelFromAProgressHandlerStopsRightAfterIt()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("file.bin"));
        const QByteArray body = bodyOf(200);
        FakeClient client;
        client.headers = ok200;
        client.contentLength = QStringLiteral("200");
        client.chunks = {body.left(50), body.mid(50, 50), body.mid(100)};
        FileDownloader downloader(&client);
        Watch watch(downloader);
        // Connected directly, so Cancel runs inside the emit, in the middle of DownloadFile. The
        // Watch was connected earlier and has recorded the value by then.
        connect(&downloader, &FileDownloader::DownloadProgress, &downloader, &FileDownloader::Cancel);
        QVERIFY(!downloader.DownloadFile(QStringLiteral("http://h/file.bin"), target));
        // 50 of 200 bytes is 25 %. Two more chunks are waiting, so a second entry would mean that
        // the loop went on after the cancel.
        QCOMPARE(watch.progress, QStringList{QStringLiteral("25")});
        QVERIFY(watch.errors.isEmpty());
        QCOMPARE(watch.complete, 0);
        QVERIFY(!QFile::exists(target));
        // The next download starts afresh.
        disconnect(&downloader, &FileDownloader::DownloadProgress, &downloader, &FileDownloader::Cancel);
        // Replaces the chunks the cancelled run left over. The second success shows that an
        // earlier cancel is not remembered by the downloader.
        client.chunks = {body};
        QVERIFY(downloader.DownloadFile(QStringLiteral("http://h/file.bin"), target));
        QCOMPARE(readFile(target), body);
    }

    // ---- real transfers from a server on 127.0.0.1 ----

    void realTransfers_data()
    {
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("200") << QByteArray("HTTP/1.1 200 OK");
        QTest::newRow("206") << QByteArray("HTTP/1.1 206 Partial Content");
    }
    void realTransfers()
    {
        QFETCH(QByteArray, statusLine);
        LocalHttpServer server;
        const QByteArray body = bodyOf(5000);
        // The same Content-Range goes out with both status lines, so the rows differ in nothing
        // but the status.
        server.setResponse(QStringLiteral("/Soft/Zavo/setup-Zavo.exe"),
                           LocalHttpServer::answer(statusLine, body, "Content-Range: bytes 0-4999/5000\r\n"));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("setup-Zavo.exe"));
        // Four times as long as the new body and different in every byte thanks to the capitals,
        // so writing over it without cutting it off would show.
        writeFile(target, bodyOf(20000).toUpper()); // an older, longer file
        // Built without a client, the downloader goes through real sockets from here on.
        FileDownloader downloader;
        Watch watch(downloader);
        QVERIFY(downloader.DownloadFile(server.url(QStringLiteral("/Soft/Zavo/setup-Zavo.exe")), target));
        QVERIFY2(watch.errors.isEmpty(), qPrintable(watch.errors.join(u'|')));
        QCOMPARE(watch.complete, 1);
        QCOMPARE(readFile(target), body); // nothing of the older file remains
        // At least four full blocks, the rest and the empty read, which repeats the last value.
        QVERIFY(watch.progress.size() >= 4 + 1 + 1);
        QCOMPARE(watch.progress.last(), QStringLiteral("100"));
        QCOMPARE(watch.progress.at(watch.progress.size() - 2), QStringLiteral("100"));
        // The whole transfer takes one request: the size is not asked for separately beforehand.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.requests().first().contains("\r\nRange: bytes=0-\r\n"));
    }

    void realServerRefusals_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("error");
        QTest::newRow("204") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n")
                             << QStringLiteral("Nothing to download!");
        QTest::newRow("401") << QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n")
                             << QStringLiteral("Authorization failed!");
        // The address holds a port known only once the server runs, so a placeholder stands in for
        // it.
        QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                             << QStringLiteral("The file, \"%1\" was not found!");
        QTest::newRow("500")
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n")
            << QStringLiteral(
                   "The server returned the following response:\r\rHTTP/1.1 500 Internal Server Error\r");
        // The three body bytes are far from the announced size. The error must come from the size
        // itself, not from the short body.
        QTest::newRow("size beyond 32 bits")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\nabc")
            << QStringLiteral("Error: Overflow occurred.");
    }
    void realServerRefusals()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, error);
        LocalHttpServer server;
        LocalHttpServer::Response response;
        response.head = head;
        server.setResponse(QStringLiteral("/f.exe"), response);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("f.exe"));
        FileDownloader downloader;
        Watch watch(downloader);
        QVERIFY(!downloader.DownloadFile(server.url(QStringLiteral("/f.exe")), target));
        QCOMPARE(watch.errors,
                 QStringList{error.contains(u'%') ? error.arg(server.url(QStringLiteral("/f.exe"))) : error});
        QCOMPARE(watch.complete, 0);
        QVERIFY(!QFile::exists(target));
    }

    // The body ends when the connection closes, so its length is never announced. The size then
    // counts as 0, and the 3000 bytes go unused. A caller must not read a returned true as proof
    // that the file exists.
    void realServerWithoutSizeWritesNothing()
    {
        LocalHttpServer server;
        LocalHttpServer::Response response;
        response.head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
        response.body = bodyOf(3000);
        server.setResponse(QStringLiteral("/f.exe"), response);
        QTemporaryDir dir;
        FileDownloader downloader;
        Watch watch(downloader);
        QVERIFY(downloader.DownloadFile(server.url(QStringLiteral("/f.exe")),
                                        dir.filePath(QStringLiteral("f.exe"))));
        QCOMPARE(watch.complete, 1);
        QVERIFY(watch.errors.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("f.exe"))));
    }

    void realBodyCutShort()
    {
        LocalHttpServer server;
        LocalHttpServer::Response response = LocalHttpServer::answer("HTTP/1.1 200 OK", bodyOf(8000));
        // The header still announces 8000 bytes. A connection closed early counts as a body of the
        // wrong length, not as a failed read, and so gets the message for a reset.
        response.sendBytes = 3000; // then the connection closes
        server.setResponse(QStringLiteral("/f.exe"), response);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("f.exe"));
        FileDownloader downloader;
        Watch watch(downloader);
        QVERIFY(!downloader.DownloadFile(server.url(QStringLiteral("/f.exe")), target));
        QCOMPARE(watch.errors, QStringList{QStringLiteral("The connection with the server was reset.")});
        QCOMPARE(watch.complete, 0);
        QVERIFY(!QFile::exists(target));
    }

    // Two places where a server can go quiet: before its answer and in the middle of the body. The
    // time limit must end both, but each reports through the wording of its own phase.
    void stalledServersEndWithAnError_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("no answer") << true << QStringLiteral("Error: ");
        QTest::newRow("body stops") << false
                                    << QStringLiteral(
                                           "دریافت فایل نصب نیمه‌کاره ماند");
    }
    void stalledServersEndWithAnError()
    {
        QFETCH(bool, silent);
        QFETCH(QString, errorStart);
        LocalHttpServer server;
        LocalHttpServer::Response response = LocalHttpServer::answer("HTTP/1.1 200 OK", bodyOf(8000));
        response.silent = silent;
        response.sendBytes = 3000;
        // Keeps the connection open after 3000 of 8000 bytes. If it closed, this would be the case
        // of realBodyCutShort with its other message.
        response.closeAfter = false;
        server.setResponse(QStringLiteral("/f.exe"), response);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("f.exe"));
        QtHttpClient client;
        // Shortens the wait so that the test ends quickly. It must be set before the download
        // starts.
        client.setTimeout(300);
        FileDownloader downloader(static_cast<HttpClient*>(&client));
        Watch watch(downloader);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!downloader.DownloadFile(server.url(QStringLiteral("/f.exe")), target));
        QCOMPARE(watch.errors.size(), 1);
        QVERIFY2(watch.errors.first().startsWith(errorStart), qPrintable(watch.errors.first()));
        QVERIFY2(watch.errors.first().contains(QStringLiteral("did not answer in time")),
                 qPrintable(watch.errors.first()));
        QVERIFY(!QFile::exists(target));
        // A loose bound, far above the limit of 300, so that a busy machine still passes. It is
        // checked only after the call has returned.
        QVERIFY(clock.elapsed() < 10000);
    }

    void unreachableAndLoopingServers()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("f.exe"));
        // A port where nobody listens.
        QString closedUrl;
        {
            LocalHttpServer gone;
            // The address is kept while the server is still there. When the block ends the server
            // goes, and the port in the address has no listener left.
            closedUrl = gone.url(QStringLiteral("/f.exe"));
        }
        // Redirects that go round a ring longer than the client follows: /hop0 -> /hop1 -> ...
        // -> /hop9 -> /hop0.
        LocalHttpServer server;
        // Has to exceed the number of hops the client can reach, MaxRedirects + 1. Otherwise the
        // final loop would have no hop left that must stay unvisited.
        constexpr int ring = 10;
        auto hop = [](int n) { return QStringLiteral("/hop%1").arg(n); };
        for (int n = 0; n < ring; ++n) {
            LocalHttpServer::Response redirect;
            // The modulo closes the ring: hop 8 points to 9, and hop 9 to (9 + 1) % 10 = 0.
            redirect.head = "HTTP/1.1 302 Found\r\nLocation: " + hop((n + 1) % ring).toLatin1() +
                            "\r\nContent-Length: 0\r\n\r\n";
            server.setResponse(hop(n), redirect);
        }

        // Three failures from different places, a refused connection, too many redirects and a
        // scheme that is not HTTP, must all reach the user as one message of the same form.
        for (const QString& url : {closedUrl, server.url(hop(0)), QStringLiteral("ftp://127.0.0.1/f.exe")}) {
            FileDownloader downloader;
            Watch watch(downloader);
            QVERIFY(!downloader.DownloadFile(url, target));
            QCOMPARE(watch.errors.size(), 1);
            QVERIFY2(watch.errors.first().startsWith(QStringLiteral("Error: ")) &&
                         watch.errors.first().endsWith(QStringLiteral(" occurred.")),
                     qPrintable(watch.errors.first()));
            QCOMPARE(watch.complete, 0);
            QVERIFY(!QFile::exists(target));
            if (url == server.url(hop(0)))
                QVERIFY2(watch.errors.first().contains(QStringLiteral("redirect"), Qt::CaseInsensitive),
                         qPrintable(watch.errors.first()));
        }
        // The client follows MaxRedirects redirects and goes no further. How often the server sees
        // each hop is not counted: Qt sends a request again when it sees the connection close
        // before it has taken the answer, which happens now and then when the machine is busy.
        for (int n = 0; n < ring; ++n) {
            // Hop 0 is the original request and not a redirect, hence <= and not <. With a limit
            // of 5, for instance, hops 0 to 5 would be asked for and hops 6 to 9 would not.
            const bool followed = n <= QtHttpClient::MaxRedirects;
            QVERIFY2((server.requestCount(hop(n)) > 0) == followed, qPrintable(hop(n)));
        }
    }

    void realCancelDuringTheTransfer()
    {
        LocalHttpServer server;
        LocalHttpServer::Response response = LocalHttpServer::answer("HTTP/1.1 200 OK", bodyOf(20000));
        // Twenty pieces with 30 ms between them stretch the transfer to around half a second,
        // which leaves gaps in which a read has to wait.
        response.pieceBytes = 1000;
        response.pieceDelayMs = 30;
        server.setResponse(QStringLiteral("/f.exe"), response);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("f.exe"));
        FileDownloader downloader;
        Watch watch(downloader);
        // Cancelled from outside, as the window's button does, while a read waits for the server.
        connect(&downloader, &FileDownloader::DownloadProgress, &downloader, [&] {
            // The Watch was connected first, so its list already includes the current report.
            // Testing for exactly 2 starts the timer once. Its 5 ms are shorter than the gap
            // between two pieces, so the cancel tends to arrive during a wait.
            if (watch.progress.size() == 2)
                QTimer::singleShot(5, &downloader, &FileDownloader::Cancel);
        });
        QVERIFY(!downloader.DownloadFile(server.url(QStringLiteral("/f.exe")), target));
        QVERIFY(watch.errors.isEmpty());
        QCOMPARE(watch.complete, 0);
        // The sign that the transfer stopped early, looser than an exact count because the timing
        // varies.
        QVERIFY(watch.progress.size() < 20);
        QVERIFY(!QFile::exists(target));
    }
};

// Supplies a main() with an event loop but no GUI, so the tests need no display. The class is
// declared in a .cpp file, so its moc code has to be included after it.
QTEST_GUILESS_MAIN(TestDownloader)
#include "tst_downloader.moc"
