#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TRegisterResponse;

// The SRO link loader's way through the register's SRO list, for the window
// and the console program alike: pages of 100 from the first, one request at
// a time. An answered page names its SROs and the page count; the load ends
// once the page number passes that count. A page whose request fails, or
// whose answer is not the register's, keeps the count the page before it
// gave, so such a first page ends the load.
// Holds no transport: the caller sends each page's request however it likes.
class TSroLinkPaging {
public:
    explicit TSroLinkPaging(QString baseUrl);

    // The current page's request.
    QString address() const;
    QByteArray body() const;
    QByteArray contentType() const;

    struct TPage {
        // Every SRO's member-list address, in the register's order.
        QStringList memberListAddresses;
        // The loader's "Ошибка: " line when the answer is not the register's.
        QString errorLine;
    };
    TPage arrived(const TRegisterResponse& response);

    // The loader's line for a page whose request failed; for an error status
    // (status above 0) a line more says what it means and what to do.
    QString failed(const QString& failureMessage, long status = 0);

    // On to the next page; false when the load is done.
    bool advance();

    // The loader's last line once the load is done: an error when the
    // register listed no SRO at all although no page failed (a failed page
    // has said why already); otherwise empty.
    QString endLine() const;

private:
    QString m_baseUrl;
    int m_page = 1;
    int m_pageCount = 0;
    int m_addressCount = 0;
    bool m_anyFailed = false;
};
