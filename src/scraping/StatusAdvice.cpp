/*
 * Turns an HTTP error status into one Russian sentence or two telling the user what happened and
 * what to do. The checks run from the specific statuses to a general fallback, and the first match
 * returns. What was asked matters for a missing page, and the later step matters for a busy
 * register.
 */
#include "scraping/StatusAdvice.h"

namespace {

// What to do later, as a sentence of its own.
QString laterText(TLaterStep later) {
    switch (later) {
    case TLaterStep::StartAgain:
        return QStringLiteral("Позже нажмите «СТАРТ»: программа дособерёт недостающее");
    case TLaterStep::CheckAgain:
        return QStringLiteral("Позже нажмите «Проверить статусы» ещё раз");
    case TLaterStep::LoadLinksAgain:
        return QStringLiteral("Позже нажмите «Загрузить ссылки на все СРО» ещё раз (в консоли: orvanta-cli load-links)");
    }
    return {};
}

}  // namespace

QString statusAdvice(long status, TAsked asked, const QString& request, bool askedAgain, TLaterStep later) {
    if (status < 400)
        return {};
    if (status == 404 || status == 410) {
        // Each known kind returns from here; any other value would fall through to the general
        // text at the end.
        switch (asked) {
        case TAsked::ListPage:
            return QStringLiteral("Реестр не нашёл эту страницу списка (%1). Проверьте ссылку в списке ссылок: "
                                  "откройте её в браузере")
                .arg(request);
        case TAsked::MemberCard:
            return QStringLiteral("Реестр не нашёл карточку организации (%1). Возможно, её убрали из реестра; "
                                  "откройте ссылку в браузере, чтобы проверить")
                .arg(request);
        case TAsked::SroListPage:
            return QStringLiteral("Реестр не нашёл страницу списка всех СРО (%1). Попробуйте позже; если не "
                                  "поможет, обратитесь к тому, кто обслуживает программу")
                .arg(request);
        }
    }
    if (status == 401 || status == 403)
        return QStringLiteral("Реестр отказал в доступе (%1). Попробуйте позже; если отказ повторяется, "
                              "обратитесь к администратору вашей сети")
            .arg(request);
    // Both arguments go in with one arg() call, so a "%2" inside request, as in an address with
    // "%20", is not taken for a place marker. With askedAgain true the later step is not used.
    if (status == 429 || status >= 500)
        return QStringLiteral("Реестр перегружен или временно не работает (%1). %2")
            .arg(request, askedAgain ? QStringLiteral("Программа запросит это ещё раз, когда обойдёт все списки")
                                     : laterText(later));
    // What is left of the errors, for example 400 or 418.
    return QStringLiteral("Реестр не смог ответить на запрос (%1). Попробуйте позже; если ошибка повторяется, "
                          "сохраните этот лог и покажите его тому, кто обслуживает программу")
        .arg(request);
}
