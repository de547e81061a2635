// Who may reach the bench page and do what: listening addresses, passwords of archives kept off
// pages, sessions, CSRF tokens, roles and sign-in.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "access.h"
#include "base/error.h"
#include "listen.h"
#include "passwords.h"

namespace {

using namespace kvtweb;

TEST(Listen, AddressesAndWhetherOnlyThisMachineReachesThem) {
    const struct {
        const char* text;
        const char* host;
        int port;
        bool loopback;
    } cases[] = {{"127.0.0.1:8027", "127.0.0.1", 8027, true},
                 {"127.0.1.1:80", "127.0.1.1", 80, true},
                 {"localhost:9000", "localhost", 9000, true},
                 {"[::1]:8027", "::1", 8027, true},
                 {":8027", "127.0.0.1", 8027, true},
                 {"8030", "127.0.0.1", 8030, true},
                 {"0.0.0.0:8027", "0.0.0.0", 8027, false},
                 {"[::]:8027", "::", 8027, false},
                 {"192.168.1.20:65535", "192.168.1.20", 65535, false}};
    for (const auto& c : cases) {
        const ListenAddress a = parseListen(c.text);
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
        EXPECT_EQ(a.loopback(), c.loopback) << c.text;
    }
    for (const char* bad : {"", "host:", "host:0", "host:65536", "host:80x", "a b:80", "x:-1"})
        EXPECT_THROW(parseListen(bad), kvtapp::Error) << bad;
}

TEST(Listen, ArchivePasswordsStayOffPages) {
    const struct {
        const char* location;
        const char* shown;
    } cases[] = {
        {"postgresql://lab:s3cret@db.example/lab", "postgresql://lab:***@db.example/lab"},
        {"postgres://lab:p%40ss@db/lab?sslmode=require",
         "postgres://lab:***@db/lab?sslmode=require"},
        {"postgresql://lab@db/lab", "postgresql://lab@db/lab"},
        {"host=db password=s3cret user=lab", "host=db password=*** user=lab"},
        {"host=db password = 'a b' user=lab", "host=db password = *** user=lab"},
        {"/home/lab/records.db", "/home/lab/records.db"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownLocation(c.location), c.shown) << c.location;
    EXPECT_EQ(withoutPassword("cannot reach postgresql://lab:s3cret@db/lab (s3cret refused)",
                              "postgresql://lab:s3cret@db/lab"),
              "cannot reach postgresql://lab:***@db/lab (*** refused)");
}

TEST(Access, RolesAllow) {
    const struct {
        const char* role;
        bool read, calibrate, draft, issue, verify;
    } cases[] = {{"technician", true, true, true, false, false},
                 {"quality manager", true, true, true, true, true},
                 {"", false, false, false, false, false},
                 {"admin", false, false, false, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(roleAllows(c.role, Action::Read), c.read) << c.role;
        EXPECT_EQ(roleAllows(c.role, Action::Calibrate), c.calibrate) << c.role;
        EXPECT_EQ(roleAllows(c.role, Action::DraftCertificate), c.draft) << c.role;
        EXPECT_EQ(roleAllows(c.role, Action::IssueCertificate), c.issue) << c.role;
        EXPECT_EQ(roleAllows(c.role, Action::Verify), c.verify) << c.role;
    }
}

// Every visitor has a session, and the token its forms carry belongs to it alone.
TEST(Access, SessionsAndTheirTokens) {
    Access local(false, "A. Tester");
    const Visitor first = local.visitor("");
    EXPECT_TRUE(first.fresh);
    EXPECT_TRUE(first.local);
    EXPECT_EQ(first.user, "A. Tester");
    EXPECT_TRUE(first.may(Action::IssueCertificate));
    const Visitor again = local.visitor(first.token);
    EXPECT_FALSE(again.fresh);
    EXPECT_TRUE(local.tokenMatches(again, first.csrf));
    const Visitor other = local.visitor("");
    EXPECT_NE(other.token, first.token);
    EXPECT_FALSE(local.tokenMatches(other, first.csrf));
    EXPECT_FALSE(local.tokenMatches(first, ""));
    for (const char* cookie : {"x", "../../etc", "ABCDEF", "0123"})
        EXPECT_TRUE(local.visitor(cookie).fresh) << cookie;
    EXPECT_NE(Access::cookie(first).find("HttpOnly; SameSite=Strict"), std::string::npos);

    // Another server's tokens are not this one's.
    Access elsewhere(false, "A. Tester");
    EXPECT_FALSE(elsewhere.tokenMatches(elsewhere.visitor(first.token), first.csrf));
}

TEST(Access, SignInBeyondLoopback) {
    kvtlab::Lab lab;
    lab.users = {{"tess", "technician", hashPassword("tess-password")},
                 {"quinn", "quality manager", hashPassword("quinn-password")}};
    Access access(true, "");
    const Visitor anonymous = access.visitor("");
    EXPECT_FALSE(anonymous.local);
    EXPECT_EQ(anonymous.user, "");
    EXPECT_FALSE(anonymous.may(Action::Read));

    std::string refusal;
    const std::optional<Visitor> tess = access.signIn(lab, "tess", "tess-password", refusal);
    ASSERT_TRUE(tess);
    EXPECT_NE(tess->token, anonymous.token);
    EXPECT_EQ(access.visitor(tess->token).role, "technician");
    EXPECT_FALSE(tess->may(Action::IssueCertificate));
    access.signOut(*tess);
    EXPECT_EQ(access.visitor(tess->token).user, "");

    EXPECT_FALSE(access.signIn(lab, "nobody", "tess-password", refusal));
    EXPECT_EQ(refusal, "the name or the password is not right");
    // Guessing stops a name for a while, the right password too; other names go on.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(access.signIn(lab, "quinn", "guess", refusal));
    EXPECT_FALSE(access.signIn(lab, "quinn", "quinn-password", refusal));
    EXPECT_NE(refusal.find("too many"), std::string::npos);
    EXPECT_TRUE(access.signIn(lab, "tess", "tess-password", refusal));
}

// A name is stopped after five failures within ten minutes of its first, until those ten
// minutes have passed.
TEST(SignInFailures, StopANameForTenMinutes) {
    using std::chrono::minutes;
    using std::chrono::seconds;
    const SignInFailures::Clock::time_point t0{};
    const struct {
        const char* what;
        std::vector<seconds> failures;  // after t0
        seconds asked;
        bool stopped;
    } cases[] = {
        {"four failures", {seconds(0), seconds(1), seconds(2), seconds(3)}, seconds(4), false},
        {"five", {seconds(0), seconds(1), seconds(2), seconds(3), seconds(4)}, seconds(5), true},
        {"five, near the window's end",
         {seconds(0), seconds(1), seconds(2), seconds(3), seconds(4)},
         minutes(10),
         true},
        {"five, the window passed",
         {seconds(0), seconds(1), seconds(2), seconds(3), seconds(4)},
         minutes(10) + seconds(1),
         false},
        {"five spread beyond one window",
         {seconds(0), minutes(3), minutes(6), minutes(9), minutes(12)},
         minutes(12),
         false},
        {"a new window filled",
         {minutes(0), minutes(11), minutes(12), minutes(13), minutes(14), minutes(15)},
         minutes(15),
         true},
    };
    for (const auto& c : cases) {
        SignInFailures failures(10);
        for (seconds at : c.failures)
            failures.failed("quinn", t0 + at);
        EXPECT_EQ(failures.stopped("quinn", t0 + c.asked), c.stopped) << c.what;
        EXPECT_FALSE(failures.stopped("tess", t0 + c.asked)) << c.what;
        failures.forget("quinn");
        EXPECT_FALSE(failures.stopped("quinn", t0 + c.asked)) << c.what;
    }
}

// Made-up names never grow the count beyond its bound, nor free a name being guessed at.
TEST(SignInFailures, BoundedWithoutFreeingAStoppedName) {
    using std::chrono::seconds;
    const SignInFailures::Clock::time_point t0{};
    SignInFailures failures(4);
    for (int i = 0; i < 5; ++i)
        failures.failed("quinn", t0 + seconds(i));
    failures.failed("once", t0 + seconds(10));
    for (int i = 0; i < 100; ++i) {
        failures.failed("made-up " + std::to_string(i), t0 + seconds(20 + i));
        ASSERT_LE(failures.size(), 4u);
    }
    EXPECT_TRUE(failures.stopped("quinn", t0 + seconds(200)));
    // The oldest of the names not stopped went first: "once" is counted from zero again.
    for (int i = 0; i < 4; ++i)
        failures.failed("once", t0 + seconds(130 + i));
    EXPECT_FALSE(failures.stopped("once", t0 + seconds(140)));

    // When every name kept is stopped, the oldest goes.
    SignInFailures stoppedOnly(2);
    for (int i = 0; i < 5; ++i) {
        stoppedOnly.failed("first", t0 + seconds(i));
        stoppedOnly.failed("second", t0 + seconds(100 + i));
    }
    stoppedOnly.failed("third", t0 + seconds(200));
    EXPECT_FALSE(stoppedOnly.stopped("first", t0 + seconds(200)));
    EXPECT_TRUE(stoppedOnly.stopped("second", t0 + seconds(200)));

    // A name whose ten minutes have passed goes before the oldest of those not stopped.
    SignInFailures expiredFirst(2);
    for (int i = 0; i < 5; ++i)
        expiredFirst.failed("guessed", t0 + seconds(i));
    expiredFirst.failed("once", t0 + seconds(500));
    expiredFirst.failed("new", t0 + seconds(700));
    for (int i = 0; i < 4; ++i)
        expiredFirst.failed("once", t0 + seconds(701 + i));
    EXPECT_TRUE(expiredFirst.stopped("once", t0 + seconds(705)));
    EXPECT_EQ(expiredFirst.size(), 2u);
}

TEST(Passwords, Argon2idHashes) {
    const std::string hash = hashPassword("correct horse");
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_NE(hashPassword("correct horse"), hash);  // salted
    EXPECT_TRUE(passwordMatches(hash, "correct horse"));
    EXPECT_FALSE(passwordMatches(hash, "correct horse "));
    EXPECT_FALSE(passwordMatches("", "correct horse"));
    EXPECT_FALSE(passwordMatches("$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA", "x"));
}

}  // namespace
