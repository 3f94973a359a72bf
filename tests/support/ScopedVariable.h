/*
 * Holds an environment variable at a test's value for the object's lifetime, then restores the
 * earlier state.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const QString& value)
        : m_name(name),
          m_had(qEnvironmentVariableIsSet(name)),
          m_old(qgetenv(name))
    {
        // A null string clears the variable; an empty one sets it to nothing.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};
