/*
 * Talks to the helper through its pipes: the constructor starts it, waitFor() reads its output
 * line by line, and finish() ends it by closing its input. Unread output stays in m_pending from
 * one wait to the next.
 */
#include "SecondCopyProcess.h"

namespace Zavo {

namespace {
constexpr int guardMs = 60000; // only reached when the helper hangs
}

SecondCopyProcess::SecondCopyProcess(const QStringList& arguments)
{
    m_process.setProgram(QStringLiteral(ZAVO_SECOND_COPY));
    m_process.setArguments(arguments);
    m_process.start();
}

SecondCopyProcess::~SecondCopyProcess()
{
    if (m_process.state() != QProcess::NotRunning)
        kill();
}

// The count carries over between calls: after one wait for a line, times = 2 waits for one more.
bool SecondCopyProcess::waitFor(const QByteArray& line, int times)
{
    for (;;) {
        qsizetype end;
        // Only whole lines are compared; half a line stays in m_pending until its newline arrives.
        while ((end = m_pending.indexOf('\n')) >= 0) {
            if (m_pending.left(end) == line)
                ++m_seen;
            m_pending.remove(0, end + 1);
        }
        if (m_seen >= times)
            return true;
        // Output left behind by a helper that has ended is still read before giving up.
        if (m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0)
            return false;
        if (m_process.bytesAvailable() == 0 && !m_process.waitForReadyRead(guardMs) &&
            m_process.bytesAvailable() == 0)
            return false;
        m_pending += m_process.readAllStandardOutput();
    }
}

bool SecondCopyProcess::finish()
{
    m_process.closeWriteChannel();
    return m_process.waitForFinished(guardMs) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

void SecondCopyProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(guardMs);
}

QString SecondCopyProcess::errors()
{
    return QString::fromLocal8Bit(m_process.readAllStandardError());
}

} // namespace Zavo
