#ifndef REPLYLIMIT_H
#define REPLYLIMIT_H

#include <QtGlobal>

class QNetworkReply;

// Every answer the client reads whole (REST replies, upload answers, the banner picture) is far below this.
constexpr qint64 maxReplyBodyBytes = 16 * 1024 * 1024;

// Qt keeps a reply's body in memory until it is read: a server that never stops sending would grow the client
// without end. Past maxBytes the reply is aborted and what it holds thrown away; it still finishes, and a caller
// that reads at the end asks replyBodyTooLarge first (a transfer that had ended finishes without an error).
// Call it before connecting to the reply's finished signal.
void limitReplyBody(QNetworkReply *reply, qint64 maxBytes = maxReplyBodyBytes);
bool replyBodyTooLarge(const QNetworkReply *reply);

#endif // REPLYLIMIT_H
