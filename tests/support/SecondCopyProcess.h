#pragma once

#include <QProcess>
#include <QStringList>

namespace Zavo {

// Runs the second-copy helper (tests/support/SecondCopy.cpp) on the current ZAVO_HOME and reads
// what it says. The process is killed when the object goes.
class SecondCopyProcess
{
public:
    explicit SecondCopyProcess(const QStringList& arguments);
    ~SecondCopyProcess();
    SecondCopyProcess(const SecondCopyProcess&) = delete;
    SecondCopyProcess& operator=(const SecondCopyProcess&) = delete;

    // Waits until the helper has said `line` `times` times in all; false if it ended first.
    bool waitFor(const QByteArray& line, int times = 1);
    // Closes the helper's input (it then lets go and ends) and waits for its end.
    bool finish();
    // Kills it at once, as a power cut would, and waits for its end.
    void kill();
    QString errors();

private:
    QProcess m_process;
    QByteArray m_pending;
    int m_seen = 0;
};

} // namespace Zavo
