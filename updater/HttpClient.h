#pragma once

#include <QByteArray>
#include <QString>

namespace Zavo {

// What went wrong in the client: a number and a description, as the network layer gives them.
struct HttpError
{
    int number = 0;
    QString description;
    bool isSet() const { return number != 0 || !description.isEmpty(); }
};

// The small HTTP client behind the file downloader: one request at a time, its headers as one
// block of text, and its body read in chunks. Tests put a fake in its place to feed exact header
// blocks; the program uses QtHttpClient.
class HttpClient
{
public:
    virtual ~HttpClient() = default;

    virtual void setUrl(const QString& url) = 0;
    virtual QString url() const = 0;
    // Sent when the server asks for authentication; empty texts send nothing.
    virtual void setUserName(const QString& userName) = 0;
    virtual void setPassword(const QString& password) = 0;

    // Starts the request to url() and returns at once. requestHeaders holds extra header lines,
    // each ended by CR LF. False when the request cannot even start; error() says why.
    virtual bool execute(const QString& operation, const QByteArray& requestHeaders) = 0;
    // True until the response headers are there, or the request has failed.
    virtual bool stillExecuting() const = 0;

    // All response headers, status line first, each line ended by CR LF; empty without a response.
    virtual QString headerBlock() const = 0;
    // The value of one response header, empty when the response has none.
    virtual QString header(const QString& name) const = 0;

    // Up to maxBytes of the body into *block, waiting for them while the window stays live.
    // An empty block means the body is exhausted (or the request was cancelled). False on a
    // failure of the transfer, with error() set.
    virtual bool getChunk(int maxBytes, QByteArray* block) = 0;

    // Ends the transfer and releases the connection; harmless when nothing runs.
    virtual void cancel() = 0;

    // The failure of the request when no response came, or of the last read.
    virtual HttpError error() const = 0;
};

} // namespace Zavo
