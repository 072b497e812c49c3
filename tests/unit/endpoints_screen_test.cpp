// The rules of the endpoints screen and its control panel: the cards' rows, grid geometry, signal
// bars, the speed text and the speed computed from traffic counters, the connect button's faces and what a tap
// on the button or on a card does.
#include "features/access_endpoint/presentation/connect_button_face.h"
#include "features/access_endpoint/presentation/endpoint_card_list_model.h"
#include "features/access_endpoint/presentation/endpoint_grid_layout.h"
#include "features/access_endpoint/presentation/endpoint_tap_rules.h"
#include "features/access_endpoint/presentation/signal_level.h"
#include "features/access_endpoint/presentation/speed_text.h"
#include "features/access_endpoint/presentation/traffic_speed_meter.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using vpn::VpnState;
using vpn::VpnStats;

AccessEndpoint endpoint(const QString& id) {
    return AccessEndpoint{.siteName = QStringLiteral("本地测试网关"),
                          .region = QStringLiteral("华南"),
                          .location = QStringLiteral("广州"),
                          .endpointId = id,
                          .endpointAddress = QStringLiteral("10.231.0.1"),
                          .endpointPort = 443,
                          .label = id.toUpper()};
}

// What the grid's cards were told: rows reset, and each row changed.
struct CardChanges {
    explicit CardChanges(EndpointCardListModel& model) {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             for (int row = from.row(); row <= to.row(); ++row)
                                 changedRows.append(row);
                         });
    }
    int resets = 0;
    QList<int> changedRows;
};

TEST(EndpointCardListModelTest, AProbeResultOrASelectionChangesOnlyTheirCards) {
    AccessEndpoints list{.endpoints = {endpoint("a"), endpoint("b"), endpoint("c")}};
    EndpointCardListModel model;
    model.setCards(EndpointCard::cardsOf(list));
    ASSERT_EQ(model.rowCount(), 3);
    const QModelIndex b = model.index(1);
    EXPECT_EQ(model.data(b, EndpointCardListModel::titleRole), "B");
    EXPECT_EQ(model.data(b, EndpointCardListModel::locationRole), "华南广州");
    EXPECT_EQ(model.data(b, EndpointCardListModel::latencyRole), -1);
    EXPECT_EQ(model.data(b, EndpointCardListModel::levelRole), 0);

    CardChanges changes(model);
    list.endpointLatencyMap.insert(QStringLiteral("b"), 40);
    model.setCards(EndpointCard::cardsOf(list));
    EXPECT_EQ(changes.resets, 0);
    EXPECT_EQ(changes.changedRows, QList<int>{1});
    EXPECT_EQ(model.data(b, EndpointCardListModel::latencyRole), 40);
    EXPECT_EQ(model.data(b, EndpointCardListModel::levelRole), 5);

    changes.changedRows.clear();
    list.selectedEndpointId = QStringLiteral("c");
    model.setCards(EndpointCard::cardsOf(list));
    list.selectedEndpointId = QStringLiteral("a");
    model.setCards(EndpointCard::cardsOf(list));
    EXPECT_EQ(changes.changedRows, (QList<int>{2, 0, 2}));
    EXPECT_TRUE(model.data(model.index(0), EndpointCardListModel::selectedRole).toBool());
    EXPECT_FALSE(model.data(model.index(2), EndpointCardListModel::selectedRole).toBool());

    changes.changedRows.clear();
    model.setCards(EndpointCard::cardsOf(list));
    EXPECT_TRUE(changes.changedRows.isEmpty()) << "the same list changes nothing";
    EXPECT_EQ(changes.resets, 0);

    list.endpoints.removeAt(1);
    model.setCards(EndpointCard::cardsOf(list));
    EXPECT_EQ(changes.resets, 1) << "another list of endpoints is a new set of cards";
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1), EndpointCardListModel::endpointIdRole), "c");
}

TEST(EndpointGridLayoutTest, ColumnsAndCardHeightFollowTheWidth) {
    struct Case {
        double width;
        int columns;
        double cardHeight;
    };
    const Case cases[] = {
        {1200, 3, (1200.0 - 32 - 48) / 3 / 3}, // ≈ 124.4
        {300, 1, (300.0 - 48) / 3},
        {735, 1, (735.0 - 48) / 3},            // 751 / 376 just below two columns
        {736, 2, (736.0 - 16 - 48) / 2 / 3},   // exactly two columns
        {1112, 3, (1112.0 - 32 - 48) / 3 / 3}, // exactly three
        {0, 1, 0},                             // never fewer than one column, never a negative card
    };
    for (const Case& c : cases) {
        const EndpointGridLayout layout = EndpointGridLayout::forWidth(c.width);
        EXPECT_EQ(layout.columns, c.columns) << "width " << c.width;
        EXPECT_NEAR(layout.cardHeight, c.cardHeight, 1e-9) << "width " << c.width;
        EXPECT_NEAR(layout.cardWidth, layout.cardHeight * 3, 1e-9) << "width " << c.width;
    }
    EXPECT_NEAR(EndpointGridLayout::forWidth(1200).cardHeight, 124.4, 0.05);
}

TEST(SignalLevelTest, BarsByLatencyBoundaries) {
    const std::pair<std::optional<qint64>, int> cases[] = {
        {std::nullopt, 0}, {-5, 0},  {0, 0},   {1, 5},   {50, 5},  {51, 4},    {100, 4},
        {101, 3},          {200, 3}, {201, 2}, {500, 2}, {501, 1}, {60000, 1},
    };
    for (const auto& [latency, level] : cases)
        EXPECT_EQ(signalLevelForLatency(latency), level) << "latency " << latency.value_or(-1);
}

TEST(SpeedTextTest, OneDecimalWithKbpsOrMbps) {
    const std::pair<double, QString> cases[] = {
        {0, "0.0/Kbps"},    {12.34, "12.3/Kbps"}, {999.94, "999.9/Kbps"},
        {1000, "1.0/Mbps"}, {1234.5, "1.2/Mbps"}, {250000, "250.0/Mbps"},
    };
    for (const auto& [kbps, text] : cases)
        EXPECT_EQ(SpeedText::of(kbps).toString(), text) << "speed " << kbps;
    EXPECT_EQ(SpeedText::of(1234.5), (SpeedText{"1.2", "Mbps"}));
}

VpnStats stats(qint64 sent, qint64 received, qint64 seconds) {
    return VpnStats{.bytesSent = sent, .bytesReceived = received, .durationSeconds = seconds};
}

TEST(TrafficSpeedMeterTest, SpeedsFromTwoSamples) {
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    struct Case {
        const char* what;
        VpnStats first;
        VpnStats second;
        qint64 wallMs;
        double upload;
        double download;
    };
    const Case cases[] = {
        {"session clock moved 2 s: a quarter million bytes is 1000 Kbps", stats(0, 0, 10), stats(0, 250'000, 12), 2000,
         0, 1000},
        {"session clock over the wall clock", stats(1000, 0, 10), stats(3000, 0, 12), 500, 8, 0},
        {"same second: the wall clock's interval, to the millisecond", stats(0, 0, 10), stats(500, 1000, 10), 250, 16,
         32},
        {"no clock moved: one second", stats(0, 0, 10), stats(125, 250, 10), 0, 1, 2},
    };
    for (const Case& c : cases) {
        TrafficSpeedMeter meter;
        meter.add(c.first, t0);
        EXPECT_EQ(meter.uploadKbps(), 0) << c.what << ": the first sample shows no speed";
        meter.add(c.second, t0.addMSecs(c.wallMs));
        EXPECT_DOUBLE_EQ(meter.uploadKbps(), c.upload) << c.what;
        EXPECT_DOUBLE_EQ(meter.downloadKbps(), c.download) << c.what;
    }
}

TEST(TrafficSpeedMeterTest, BackwardsCountersKeepTheLastSpeedAndResetClearsIt) {
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    TrafficSpeedMeter meter;
    meter.add(stats(0, 0, 1), t0);
    meter.add(stats(2000, 4000, 3), t0.addSecs(2));
    EXPECT_DOUBLE_EQ(meter.uploadKbps(), 8);
    EXPECT_DOUBLE_EQ(meter.downloadKbps(), 16);
    meter.add(stats(0, 0, 1), t0.addSecs(4));
    EXPECT_DOUBLE_EQ(meter.uploadKbps(), 8);
    EXPECT_DOUBLE_EQ(meter.downloadKbps(), 16);

    meter.reset();
    EXPECT_EQ(meter.uploadKbps(), 0);
    EXPECT_EQ(meter.downloadKbps(), 0);
    meter.add(stats(1'000'000, 1'000'000, 5), t0.addSecs(6));
    EXPECT_EQ(meter.downloadKbps(), 0) << "after a reset the first sample is a first sample again";
}

TEST(ConnectButtonFaceTest, FaceByState) {
    using enum ConnectButtonColour;
    using enum ConnectButtonAnimation;
    struct Case {
        VpnState state;
        VpnState previous;
        ConnectButtonFace face;
        SessionCheck check = SessionCheck::none;
    };
    const Case cases[] = {
        {VpnState::idle, VpnState::disconnecting, {"连接", blue, none}},
        {VpnState::userCancelled, VpnState::idle, {"连接", blue, none}},
        {VpnState::error, VpnState::connecting, {"连接", blue, none}},
        {VpnState::connecting, VpnState::idle, {"连接中", blue, circling}},
        {VpnState::authenticating, VpnState::connecting, {"连接中", blue, circling}},
        {VpnState::connecting, VpnState::connected, {"断开中", blue, circling}},
        {VpnState::connecting, VpnState::connected, {"连接中", blue, circling}, SessionCheck::afterWake},
        {VpnState::connected, VpnState::connecting, {"断开", green, none}, SessionCheck::afterWake},
        {VpnState::disconnecting, VpnState::connected, {"断开中", blue, circling}},
        {VpnState::authenticated, VpnState::connecting, {"", blue, settling, true}},
        {VpnState::connected, VpnState::authenticated, {"断开", green, none}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectButtonFace::of(c.state, c.previous, c.check), c.face) << vpn::toString(c.state).toStdString();
}

TEST(EndpointTapRulesTest, ConnectButtonTap) {
    using enum ConnectTapAction;
    const std::tuple<VpnState, EndpointSelection, ConnectTapAction> cases[] = {
        {VpnState::connecting, EndpointSelection::some, warnConnecting},
        {VpnState::authenticating, EndpointSelection::some, warnConnecting},
        {VpnState::authenticated, EndpointSelection::none, warnConnecting},
        {VpnState::connected, EndpointSelection::some, disconnect},
        {VpnState::idle, EndpointSelection::none, warnNoSelection},
        {VpnState::idle, EndpointSelection::some, connect},
        {VpnState::error, EndpointSelection::some, connect},
        {VpnState::userCancelled, EndpointSelection::some, connect},
        {VpnState::disconnecting, EndpointSelection::some, connect},
    };
    for (const auto& [state, selection, action] : cases)
        EXPECT_EQ(connectTapAction(state, selection), action) << vpn::toString(state).toStdString();
}

TEST(EndpointTapRulesTest, CardTap) {
    using enum CardTapAction;
    const std::tuple<VpnState, CardSelection, CardTapAction> cases[] = {
        {VpnState::connected, CardSelection::selected, ignore},
        {VpnState::idle, CardSelection::selected, ignore},
        {VpnState::connecting, CardSelection::unselected, warnConnecting},
        {VpnState::authenticated, CardSelection::unselected, warnConnecting},
        {VpnState::authenticating, CardSelection::unselected, warnConnecting},
        {VpnState::connected, CardSelection::unselected, confirmSwitch},
        {VpnState::idle, CardSelection::unselected, select},
        {VpnState::disconnecting, CardSelection::unselected, select},
        {VpnState::error, CardSelection::unselected, select},
    };
    for (const auto& [state, card, action] : cases)
        EXPECT_EQ(cardTapAction(state, card), action) << vpn::toString(state).toStdString();
}

} // namespace
} // namespace tavo
