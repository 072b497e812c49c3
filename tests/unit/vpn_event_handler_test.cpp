// The library callbacks: login form filling with the one-time credential, certificate refusal,
// statistics only between markConnected and dispose. Form values are set through the real
// libopenconnect (openconnect_set_option_value), opened as the worker opens it.

#include "core/vpn/data/platform/desktop/library/openconnect_bindings.h"
#include "core/vpn/data/platform/desktop/worker/openconnect_event_handler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <vector>

namespace tavo::vpn {
namespace {

// Builds an oc_auth_form as a linked list of options held in a deque. Deque elements do not move
// on push_back, so the next pointers stay valid, and the links are rewritten after every push.
class Form {
public:
    Form& field(int type, unsigned flags = 0) {
        options_.push_back(
            oc_form_opt{nullptr, type, const_cast<char*>("name"), const_cast<char*>("label"), nullptr, flags, nullptr});
        // Links each option to the one after it; the last option keeps the nullptr it was created
        // with.
        for (size_t i = 0; i + 1 < options_.size(); ++i)
            options_[i].next = &options_[i + 1];
        form_.opts = &options_.front();
        return *this;
    }
    oc_auth_form* get() { return &form_; }
    // Reads what the handler wrote into an option; nullptr means the option was left unset.
    std::optional<std::string> value(size_t index) const {
        const char* text = options_[index]._value;
        return text ? std::optional<std::string>(text) : std::nullopt;
    }
    // Values written through the library are released with std::free; unset ones are nullptr,
    // which free ignores.
    ~Form() {
        for (oc_form_opt& option : options_)
            std::free(option._value);
    }

private:
    oc_auth_form form_{};
    std::deque<oc_form_opt> options_;
};

class EventHandlerTest : public ::testing::Test {
protected:
    // Each call replaces the handler with a fresh one holding the given credentials. Stats are
    // collected into stats_ and the clock reads now_, so tests can move time forward.
    OpenConnectEventHandler& handler(QString user = QStringLiteral("otp-user"),
                                     QString password = QStringLiteral("otp-pass")) {
        handler_.emplace([this](const VpnStats& stats) { stats_.push_back(stats); }, user, password,
                         [this] { return now_; });
        handler_->setBindings(&bindings_);
        return *handler_;
    }

    // Loads the real library so that form values are set the same way the worker sets them.
    OpenConnectBindings bindings_{DynamicLibrary::open(QStringLiteral("libopenconnect.so.5"))};
    std::optional<OpenConnectEventHandler> handler_;
    std::vector<VpnStats> stats_;
    QDateTime now_ = QDateTime(QDate(2025, 3, 1), QTime(12, 0));
};

// Text fields get the user name and password fields the password, whatever their order; the hidden
// field stays unset.
TEST_F(EventHandlerTest, EveryTextFieldGetsTheUserNameAndEveryPasswordFieldThePassword) {
    Form form;
    form.field(OC_FORM_OPT_TEXT).field(OC_FORM_OPT_PASSWORD).field(OC_FORM_OPT_TEXT).field(OC_FORM_OPT_HIDDEN);
    EXPECT_EQ(handler().authFormCallback()(nullptr, form.get()), 0);
    EXPECT_EQ(form.value(0), "otp-user");
    EXPECT_EQ(form.value(1), "otp-pass");
    EXPECT_EQ(form.value(2), "otp-user");
    EXPECT_EQ(form.value(3), std::nullopt);
}

// An option flagged OC_FORM_OPT_IGNORE is skipped. Empty credentials leave fields unset, yet the
// callback still returns 0.
TEST_F(EventHandlerTest, IgnoredFieldsAndEmptyCredentialsStayEmpty) {
    Form ignored;
    ignored.field(OC_FORM_OPT_TEXT, OC_FORM_OPT_IGNORE);
    EXPECT_EQ(handler().authFormCallback()(nullptr, ignored.get()), 0);
    EXPECT_EQ(ignored.value(0), std::nullopt);

    Form empty;
    empty.field(OC_FORM_OPT_TEXT).field(OC_FORM_OPT_PASSWORD);
    EXPECT_EQ(handler(QString(), QString()).authFormCallback()(nullptr, empty.get()), 0);
    EXPECT_EQ(empty.value(0), std::nullopt);
    EXPECT_EQ(empty.value(1), std::nullopt);
}

// Both a null form and missing bindings make the callback return -1.
TEST_F(EventHandlerTest, FormErrors) {
    EXPECT_EQ(handler().authFormCallback()(nullptr, nullptr), -1);
    Form form;
    form.field(OC_FORM_OPT_TEXT);
    // handler() builds a new handler and then clears its bindings, so the next call goes through
    // handler_ to avoid rebuilding it.
    handler().setBindings(nullptr);
    EXPECT_EQ(handler_->authFormCallback()(nullptr, form.get()), -1);
}

// A return of 1 refuses the certificate for every reason, including an empty one.
TEST_F(EventHandlerTest, EveryUnverifiedCertificateIsRefused) {
    for (const char* reason : {"signer not found", "certificate expired", "certificate revoked", ""})
        EXPECT_EQ(handler().certCallback()(nullptr, reason), 1) << reason;
}

TEST_F(EventHandlerTest, StatisticsOnlyBetweenMarkConnectedAndDispose) {
    // Counters follow oc_stats order: packets sent, bytes sent, packets received, bytes received,
    // matching the expected VpnStats below.
    const oc_stats counters{3, 300, 5, 500};
    auto& events = handler();
    events.statsCallback()(nullptr, &counters);
    EXPECT_TRUE(stats_.empty());

    events.markConnected();
    // 90700 ms after markConnected gives durationSeconds 90, because the fraction of a second is
    // dropped.
    now_ = now_.addMSecs(90700);
    events.statsCallback()(nullptr, &counters);
    ASSERT_EQ(stats_.size(), 1u);
    EXPECT_EQ(
        stats_[0],
        (VpnStats{
            .bytesSent = 300, .bytesReceived = 500, .packetsSent = 3, .packetsReceived = 5, .durationSeconds = 90}));

    // dispose stops delivery, so the third stats call adds nothing.
    events.dispose();
    events.statsCallback()(nullptr, &counters);
    EXPECT_EQ(stats_.size(), 1u);
    // After dispose the entry points no longer reach the handler: forms fail, certificates are refused.
    Form form;
    form.field(OC_FORM_OPT_TEXT);
    EXPECT_EQ(events.authFormCallback()(nullptr, form.get()), -1);
    EXPECT_EQ(events.certCallback()(nullptr, "x"), 1);
}

} // namespace
} // namespace tavo::vpn
