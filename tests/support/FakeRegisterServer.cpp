// The fake register as a program of its own, for runs of the real programs
// (the Linux one and the Windows one under Wine) that cannot host it inside
// themselves. It serves one SRO whose members cover what a results row must
// carry through unchanged: quotes, markup and entities, an address in parts,
// characters outside code page 1251, and a second page of the member list.
//
//   orvanta_fake_register --listen 127.0.0.1 --port 443 --certificate server.pem --key server-key.pem
//       [--member-delay-ms N] [--members N]
//
// --member-delay-ms holds every member's answer that long, so that a whole
// run lasts long enough for a test to act while it is under way.
// --members sets the SRO's size (at least 3) for a benchmark's run: ordinary
// members fill it up to the three particular ones, which always end it.
//
// Prints "members: <count>" (the rows a whole run of the SRO writes), then
// "listening on <address>:<port>" once it accepts connections, and serves
// until SIGINT or SIGTERM.
#include "support/TFakeRegister.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr long long kSroId = 78;
constexpr int kParticularMembers = 3;
constexpr long long kFirstParticularId = 6001;
// Past one page of the member list, so the run asks for the second.
constexpr int kDefaultMembers = TFakeRegister::kMemberPageSize + 3 + kParticularMembers;

// Returns the number of members.
int addModel(TFakeRegister& fakeRegister, int memberCount) {
    int members = 0;
    const auto addMember = [&](const TFakeMember& member) {
        fakeRegister.addMember(kSroId, member);
        ++members;
    };
    fakeRegister.addSro({kSroId, "Ассоциация «Строители Северо-Запада» (СРО-С-078-2009)"});
    // A large SRO's ordinary members go on past the particular ones' ids.
    long long id = 5000;
    for (int added = 0; added < memberCount - kParticularMembers; ++added) {
        if (++id == kFirstParticularId)
            id += kParticularMembers;
        addMember(TFakeMember::sample(id));
    }

    TFakeMember marked = TFakeMember::sample(kFirstParticularId);
    marked.shortDescription = "ООО \"Мост &amp; Тоннель\" <b>плюс</b>";
    marked.statusTitle = "Исключён";
    marked.phones = "+7 (812) 555-01-01;\n+7 (812) 555-01-02";
    marked.director = "Пётр «Ёлкин» &laquo;младший&raquo;";
    addMember(marked);

    TFakeMember addressed = TFakeMember::sample(kFirstParticularId + 1);
    addressed.index = "190000";
    addressed.country = "Россия";
    addressed.district = "Ленинградская обл.";
    addressed.locality = "г. Всеволожск";
    addressed.street = "ул. Заводская";
    addressed.house = "д. 5";
    addressed.building = "корп. 2";
    addressed.room = "оф. 14";
    addMember(addressed);

    // Characters outside code page 1251: each must become the same one byte
    // on Linux and on Windows (its best fit, or "?").
    TFakeMember foreign = TFakeMember::sample(kFirstParticularId + 2);
    foreign.shortDescription = "ТОВ «Будівельник» — Ωmega ✓ Æ ¼ 20 €";
    foreign.director = "Søren Łukasz";
    addMember(foreign);
    return members;
}

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --listen ADDRESS --port PORT --certificate FILE --key FILE [--member-delay-ms N] "
                 "[--members N]\n",
                 program);
    std::exit(2);
}

} // namespace

int main(int argc, char* argv[]) {
    TFakeRegisterOptions options;
    int memberDelayMilliseconds = 0;
    int memberCount = kDefaultMembers;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string_view name = argv[index];
        const char* value = argv[index + 1];
        if (name == "--listen")
            options.listenAddress = value;
        else if (name == "--port")
            options.port = std::atoi(value);
        else if (name == "--certificate")
            options.certificateFile = value;
        else if (name == "--key")
            options.privateKeyFile = value;
        else if (name == "--member-delay-ms")
            memberDelayMilliseconds = std::atoi(value);
        else if (name == "--members")
            memberCount = std::atoi(value);
        else
            usage(argv[0]);
    }
    if (argc % 2 == 0 || options.port <= 0 || options.certificateFile.empty() || options.privateKeyFile.empty() ||
        memberCount < kParticularMembers)
        usage(argv[0]);

    // Blocked before the server's threads start, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        TFakeRegister fakeRegister(options);
        std::printf("members: %d\n", addModel(fakeRegister, memberCount));
        if (memberDelayMilliseconds > 0)
            fakeRegister.handlePattern(R"(/api/member/\d+/info)", [&fakeRegister, memberDelayMilliseconds](
                                                                       const TRecordedRequest& request) {
                std::this_thread::sleep_for(std::chrono::milliseconds(memberDelayMilliseconds));
                return fakeRegister.modelAnswer(request);
            });
        std::printf("listening on %s:%d\n", options.listenAddress.c_str(), fakeRegister.port());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::printf("%zu requests served\n", fakeRegister.requestCount());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
