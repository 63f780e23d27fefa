// SPDX-FileCopyrightText: 2026 the libtarsel authors
// SPDX-License-Identifier: LGPL-2.1-or-later
// The reading part of a watch, on the library's thread: rounds of reads at
// the interval and on hints, each compared with the state last seen.
#include "common/async_call.hpp"
#include "common/bus_connection.hpp"
#include "controller_client/controller.hpp"
#include "controller_client/watch.hpp"
#include "controller_client/watch_reads.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>

namespace tarsel::internal {
namespace {

// A signal is a hint that its object changed: the object is read once
// within this time, however many come.
constexpr milliseconds hint_debounce{50};
// The places of the library's 64 in flight that the reads of every watch
// together take, so that they never starve the program's own calls.
constexpr int watch_places = 16;

using source_ptr = handle<GSource, g_source_unref>;

// ---- The watches' share of the places in flight (library's thread) ------

struct watch_share {
  int reads_out = 0;
  std::deque<std::function<bool()>> waiting;
};

// Never destroyed: the library's thread may still read as the process exits.
watch_share& the_share() {
  static watch_share* const share = new watch_share;
  return *share;
}

// `start` returns false when it started no read after all.
void take_watch_place(std::function<bool()> start) {
  watch_share& share = the_share();
  if (share.reads_out >= watch_places) {
    share.waiting.push_back(std::move(start));
    return;
  }
  ++share.reads_out;
  if (!start()) --share.reads_out;
}

void give_back_watch_place() {
  watch_share& share = the_share();
  --share.reads_out;
  while (share.reads_out < watch_places && !share.waiting.empty()) {
    std::function<bool()> start = std::move(share.waiting.front());
    share.waiting.pop_front();
    ++share.reads_out;
    if (!start()) --share.reads_out;
  }
}

struct read_request {
  std::function<void(GAsyncResult*)> finish;
};

void on_read(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<read_request> request{static_cast<read_request*>(data)};
  give_back_watch_place();
  request->finish(result);
}

variant_ptr copy_of(GVariant* value) {
  return variant_ptr{value != nullptr ? g_variant_ref(value) : nullptr};
}

}  // namespace

class watch_engine : public std::enable_shared_from_this<watch_engine> {
 public:
  watch_engine(std::shared_ptr<event_sink> sink, std::optional<std::vector<std::string>> lights,
               milliseconds interval)
      : sink_{std::move(sink)}, watched_{std::move(lights)}, interval_{interval} {}

  void start();
  void stop();

 private:
  struct light_state {
    std::map<std::string, variant_ptr> values;
    std::set<std::string> unsupported;
  };

  struct round_plan {
    bool full = false;
    bool probe = false;
    std::set<std::string> lights;
  };

  struct light_read {
    const char* setting;
    setting_read outcome;
  };

  struct round {
    round_plan plan;
    unsigned epoch = 0;
    int outstanding = 0;
    int reads = 0;
    int unreachable = 0;
    int answered = 0;
    bool second_phase = false;
    setting_read day;
    setting_read card;
    std::optional<setting_read> ir_cut_filter;
    inventory_read inventory;
    std::vector<std::string> present;  // the watched lights there, in order
    std::set<std::string> probed;
    std::map<std::string, std::vector<light_read>> light_reads;
  };

  bool watched(const std::string& light) const;
  void schedule();
  void start_round(round_plan plan);
  void read_device(round& current);
  void read_light(round& current, const std::string& light, bool probe);
  void read(const setting_reader& reader, const std::string& light,
            std::function<void(setting_read)> store);
  template <typename Start, typename Finish>
  void read_within_share(Start start, Finish finish);
  void count(read_status status);
  void one_read_done();
  void start_second_phase(round& current);
  void finish_round();
  void report(round& current);
  void report_lights(round& current);
  std::optional<bool> power_seen(const round& current) const;
  bool flag_is_set(const char* setting) const;
  void after_round(bool full);
  void deliver();

  void update(const std::optional<std::string>& light, const char* setting, GVariant* value,
              std::map<std::string, variant_ptr>& values);
  void add_event(TarselWatchEventKind kind, const std::optional<std::string>& light = {});

  void arm(source_ptr& timer, milliseconds after, void (watch_engine::*fire)());
  void poll_due();
  void debounce_over();
  void subscribe_to_current_connection();
  bool notice_closed_bus();
  void unsubscribe();
  void hint(const char* sender, const char* object_path);
  void owner_changed(const char* old_owner, const char* new_owner);
  void ask_owner();
  void owner_known(const char* name);
  static void on_owner_reply(GObject* source, GAsyncResult* result, gpointer data);
  static void on_properties_changed(GDBusConnection*, const char*, const char* path, const char*,
                                    const char*, GVariant*, gpointer data);
  static void on_name_owner_changed(GDBusConnection*, const char*, const char*, const char*,
                                    const char*, GVariant* parameters, gpointer data);

  std::shared_ptr<event_sink> sink_;
  const std::optional<std::vector<std::string>> watched_;
  const milliseconds interval_;
  cancellable_ptr owner_question_{g_cancellable_new()};
  bool stopped_ = false;

  // The state last seen.
  std::map<std::string, variant_ptr> device_;
  std::vector<std::string> order_;
  std::map<std::string, light_state> lights_;
  bool gone_ = false;
  bool reported_once_ = false;
  enum class owner { unknown, present, absent } owner_ = owner::unknown;
  std::string owner_name_;  // the owner's unique name: the one sender of hints

  std::unique_ptr<round> current_;
  unsigned epoch_ = 0;  // one more at each change of the service's owner
  steady_clock::time_point last_round_start_{};
  bool pending_full_ = false;
  bool pending_probe_ = false;
  std::set<std::string> pending_lights_;
  source_ptr poll_timer_;
  source_ptr debounce_timer_;

  connection_ptr subscribed_;
  guint properties_subscription_ = 0;
  guint owner_subscription_ = 0;

  std::vector<event_ptr> events_;
  guint64 sequence_ = 0;
};

bool watch_engine::watched(const std::string& light) const {
  return !watched_ || std::find(watched_->begin(), watched_->end(), light) != watched_->end();
}

void watch_engine::start() {
  pending_full_ = true;
  pending_probe_ = true;
  schedule();
}

void watch_engine::stop() {
  stopped_ = true;
  // Reads already sent end in their time and keep their place of the share
  // until then: a cancel would end their tasks, not their calls on the bus.
  g_cancellable_cancel(owner_question_.get());
  for (source_ptr* timer : {&poll_timer_, &debounce_timer_}) {
    if (*timer) g_source_destroy(timer->get());
    timer->reset();
  }
  unsubscribe();
}

// ---- Rounds ------------------------------------------------------------------

// Starts what is pending, unless a round is out or the debounce is not over.
// While the service is gone every round is a full one that probes again.
void watch_engine::schedule() {
  if (stopped_ || current_ || (!pending_full_ && pending_lights_.empty())) return;
  const auto now = steady_clock::now();
  const auto earliest = last_round_start_ + hint_debounce;
  if (now < earliest) {
    if (!debounce_timer_)
      arm(debounce_timer_, std::chrono::ceil<milliseconds>(earliest - now),
          &watch_engine::debounce_over);
    return;
  }
  round_plan plan;
  plan.full = pending_full_ || gone_;
  plan.probe = pending_probe_ || gone_;
  if (!plan.full) plan.lights = std::move(pending_lights_);
  pending_full_ = pending_probe_ = false;
  pending_lights_.clear();
  start_round(std::move(plan));
}

// A bus that went away took the service's owner with it, whether or not a
// NameOwnerChanged came before it closed: looked at before each round and
// at its end, as a round may end with answers of the bus that went.
bool watch_engine::notice_closed_bus() {
  if (!subscribed_ || !g_dbus_connection_is_closed(subscribed_.get())) return false;
  unsubscribe();
  owner_ = owner::unknown;
  owner_name_.clear();
  if (!gone_ && reported_once_) {
    gone_ = true;
    add_event(TARSEL_WATCH_EVENT_SERVICE_GONE);
    deliver();
  }
  return true;
}

void watch_engine::start_round(round_plan plan) {
  if (notice_closed_bus()) plan.full = plan.probe = true;
  last_round_start_ = steady_clock::now();
  current_ = std::make_unique<round>();
  current_->plan = std::move(plan);
  current_->epoch = epoch_;
  read_device(*current_);
}

// One read of the round, started once the share has a place for it:
// `start(callback, data)` makes the call, `finish(result)` reads and keeps
// its outcome, whose status it returns.
template <typename Start, typename Finish>
void watch_engine::read_within_share(Start start, Finish finish) {
  ++current_->outstanding;
  ++current_->reads;
  auto self = shared_from_this();
  take_watch_place([self, start = std::move(start), finish = std::move(finish)]() mutable {
    if (self->stopped_) return false;
    auto* request = new read_request{[self, finish = std::move(finish)](GAsyncResult* result) {
      const read_status status = finish(result, self->stopped_);
      if (self->stopped_) return;
      self->count(status);
      self->one_read_done();
    }};
    start(on_read, request);
    return true;
  });
}

void watch_engine::read(const setting_reader& reader, const std::string& light,
                        std::function<void(setting_read)> store) {
  read_within_share(
      [&reader, light](GAsyncReadyCallback callback, gpointer data) {
        reader.start(light.c_str(), nullptr, callback, data);
      },
      [&reader, store = std::move(store)](GAsyncResult* result, bool stopped) {
        setting_read outcome = reader.finish(result);
        const read_status status = outcome.status;
        if (!stopped) store(std::move(outcome));
        return status;
      });
}

void watch_engine::count(read_status status) {
  if (status == read_status::unreachable) ++current_->unreachable;
  if (status == read_status::value) ++current_->answered;
}

void watch_engine::read_device(round& current) {
  // Counted before any read can end, so that the phase cannot end early.
  ++current.outstanding;
  read(day_setting, {}, [this](setting_read outcome) { current_->day = std::move(outcome); });
  read(card_setting, {}, [this](setting_read outcome) { current_->card = std::move(outcome); });
  if (current.plan.probe) {
    read(ir_cut_filter_setting, {},
         [this](setting_read outcome) { current_->ir_cut_filter = std::move(outcome); });
  }
  read_within_share([](GAsyncReadyCallback callback,
                       gpointer data) { start_inventory_read(nullptr, callback, data); },
                    [this](GAsyncResult* result, bool stopped) {
                      inventory_read outcome = finish_inventory_read(result);
                      const read_status status = outcome.status;
                      if (!stopped) current_->inventory = std::move(outcome);
                      return status;
                    });
  one_read_done();
}

void watch_engine::read_light(round& current, const std::string& light, bool probe) {
  const light_state* known = lights_.contains(light) ? &lights_.at(light) : nullptr;
  if (probe) current.probed.insert(light);
  const auto read_each = [&](std::span<const setting_reader> readers) {
    for (const setting_reader& reader : readers) {
      if (!probe && known != nullptr && known->unsupported.contains(reader.setting)) continue;
      read(reader, light, [this, light, setting = reader.setting](setting_read outcome) {
        current_->light_reads[light].push_back({setting, std::move(outcome)});
      });
    }
  };
  read_each(changing_light_settings());
  if (probe) read_each(constant_light_settings());
}

void watch_engine::one_read_done() {
  round& current = *current_;
  if (--current.outstanding > 0) return;
  if (!current.second_phase) {
    start_second_phase(current);
    return;
  }
  finish_round();
}

// Once the device and the inventory are read: the lights, each read whole.
void watch_engine::start_second_phase(round& current) {
  current.second_phase = true;
  // A service that answered none of the device's reads is not asked about
  // each light.
  if (current.answered > 0) {
    if (current.inventory.status == read_status::value) {
      for (const listed_light& listed : current.inventory.lights) {
        const bool seen = std::find(current.present.begin(), current.present.end(), listed.id) !=
                          current.present.end();
        if (watched(listed.id) && !seen) current.present.push_back(listed.id);
      }
    } else {
      current.present = order_;
    }
  }
  ++current.outstanding;
  for (const std::string& light : current.present) {
    const bool appeared = !lights_.contains(light);
    if (current.plan.full || appeared || current.plan.lights.contains(light))
      read_light(current, light, current.plan.probe || appeared);
  }
  one_read_done();
}

void watch_engine::finish_round() {
  std::unique_ptr<round> done = std::move(current_);
  // Read for an owner of the service that has gone since, or partly on a bus
  // that went meanwhile: the next round reads it whole.
  if (notice_closed_bus())
    pending_full_ = pending_probe_ = true;
  else if (done->epoch == epoch_)
    report(*done);
  after_round(done->plan.full);
}

void watch_engine::after_round(bool full) {
  if (stopped_) return;
  if (full) arm(poll_timer_, interval_, &watch_engine::poll_due);
  subscribe_to_current_connection();
  schedule();
}

// ---- What a round tells --------------------------------------------------------

void watch_engine::add_event(TarselWatchEventKind kind, const std::optional<std::string>& light) {
  event_ptr event{new watch_event};
  event->kind = kind;
  event->light = light;
  event->sequence = ++sequence_;
  event->time = g_get_real_time();
  event->initial = !reported_once_;
  events_.push_back(std::move(event));
}

void watch_engine::update(const std::optional<std::string>& light, const char* setting,
                          GVariant* value, std::map<std::string, variant_ptr>& values) {
  variant_ptr& known = values[setting];
  if (known && g_variant_equal(known.get(), value)) return;
  add_event(TARSEL_WATCH_EVENT_CHANGED, light);
  watch_event& event = *events_.back();
  event.setting = setting;
  event.value = copy_of(value);
  event.previous = std::move(known);
  known = copy_of(value);
}

bool watch_engine::flag_is_set(const char* setting) const {
  const auto found = device_.find(setting);
  return found != device_.end() && found->second && g_variant_get_boolean(found->second.get());
}

std::optional<bool> watch_engine::power_seen(const round& current) const {
  bool answered = false;
  for (const auto& [light, reads] : current.light_reads) {
    for (const light_read& each : reads) {
      if (each.outcome.status == read_status::power_class) return false;
      if (each.outcome.status == read_status::value) answered = true;
    }
  }
  if (answered) return true;
  return std::nullopt;
}

// Gone: every read failed for want of the bus, or none was answered and the
// service has no owner (the bus answers for it then). A service that is
// there but answered nothing tells nothing.
void watch_engine::report(round& current) {
  const bool unreachable = current.reads > 0 && current.unreachable == current.reads;
  if (unreachable || (current.answered == 0 && owner_ == owner::absent)) {
    if (!gone_ || !reported_once_) add_event(TARSEL_WATCH_EVENT_SERVICE_GONE);
    gone_ = true;
    deliver();
    return;
  }
  if (current.answered == 0) return;
  if (gone_) add_event(TARSEL_WATCH_EVENT_SERVICE_BACK);
  gone_ = false;
  const std::optional<std::string> device;
  const bool had_card = flag_is_set("card");
  const bool had_power = flag_is_set("power");
  if (current.day.status == read_status::value)
    update(device, "day", current.day.value.get(), device_);
  if (current.ir_cut_filter && current.ir_cut_filter->status == read_status::value)
    update(device, "ir-cut-filter", current.ir_cut_filter->value.get(), device_);
  if (current.card.status == read_status::value)
    update(device, "card", current.card.value.get(), device_);
  if (const auto power = power_seen(current)) {
    variant_ptr value{g_variant_ref_sink(g_variant_new_boolean(*power))};
    update(device, "power", value.get(), device_);
  }
  report_lights(current);
  // A card fitted or power that now suffices: every feature is probed again.
  if (reported_once_) {
    if ((flag_is_set("card") && !had_card) || (flag_is_set("power") && !had_power))
      pending_full_ = pending_probe_ = true;
  }
  deliver();
}

void watch_engine::report_lights(round& current) {
  if (current.inventory.status == read_status::value) {
    for (auto known = order_.begin(); known != order_.end();) {
      if (std::find(current.present.begin(), current.present.end(), *known) !=
          current.present.end()) {
        ++known;
        continue;
      }
      add_event(TARSEL_WATCH_EVENT_LIGHT_REMOVED, *known);
      lights_.erase(*known);
      known = order_.erase(known);
    }
  }
  std::map<std::string, const listed_light*> listed;
  for (const listed_light& each : current.inventory.lights) listed[each.id] = &each;
  for (const std::string& light : current.present) {
    const std::optional<std::string> id{light};
    if (!lights_.contains(light)) {
      add_event(TARSEL_WATCH_EVENT_LIGHT_ADDED, id);
      order_.push_back(light);
    }
    light_state& state = lights_[light];
    if (current.probed.contains(light)) state.unsupported.clear();
    if (const auto found = listed.find(light); found != listed.end()) {
      for (const setting_value& value : found->second->values)
        update(id, value.first, value.second.get(), state.values);
    }
    for (const light_read& each : current.light_reads[light]) {
      if (each.outcome.status == read_status::value)
        update(id, each.setting, each.outcome.value.get(), state.values);
      else if (each.outcome.status == read_status::not_supported)
        state.unsupported.insert(each.setting);
    }
  }
}

void watch_engine::deliver() {
  reported_once_ = true;
  if (events_.empty()) return;
  sink_->push(std::move(events_));
  events_.clear();
}

// ---- Timers ------------------------------------------------------------------

struct timer_call {
  std::weak_ptr<watch_engine> engine;
  void (watch_engine::*fire)();
};

void watch_engine::arm(source_ptr& timer, milliseconds after, void (watch_engine::*fire)()) {
  if (timer) g_source_destroy(timer.get());
  timer.reset(g_timeout_source_new(static_cast<guint>(after.count())));
  g_source_set_callback(
      timer.get(),
      [](gpointer data) {
        const auto* call = static_cast<timer_call*>(data);
        if (auto engine = call->engine.lock()) ((*engine).*(call->fire))();
        return G_SOURCE_REMOVE;
      },
      new timer_call{weak_from_this(), fire},
      [](gpointer data) { delete static_cast<timer_call*>(data); });
  g_source_attach(timer.get(), library_thread_context());
}

void watch_engine::poll_due() {
  poll_timer_.reset();
  pending_full_ = true;
  schedule();
}

void watch_engine::debounce_over() {
  debounce_timer_.reset();
  schedule();
}

// ---- Signals -----------------------------------------------------------------

void delete_weak_engine(gpointer data) {
  delete static_cast<std::weak_ptr<watch_engine>*>(data);
}

// The library's connection says Hello itself, so GDBus does not know it for
// a bus connection and subscribes to no sender's signals: the rules go to
// the bus here, and the subscriptions add none.
constexpr const char* bus_name = "org.freedesktop.DBus";
constexpr const char* property_rule =
    "type='signal',sender='com.nofa.Corvane',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged',path_namespace='/com/nofa/Corvane'";
constexpr const char* owner_rule =
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
    "member='NameOwnerChanged',path='/org/freedesktop/DBus',arg0='com.nofa.Corvane'";

// Without a callback GDBus expects no reply: nothing comes back to wait for.
void tell_bus(GDBusConnection* connection, const char* member, const char* rule) {
  g_dbus_connection_call(connection, bus_name, "/org/freedesktop/DBus", bus_name, member,
                         g_variant_new("(s)", rule), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

// The watches of a connection share one pair of rules: the bus keeps each
// rule added, up to 512 a connection, and a RemoveMatch takes one of equal
// ones away. Touched on the library's thread only.
std::map<GDBusConnection*, int>& rule_holders() {
  static auto* const holders = new std::map<GDBusConnection*, int>;
  return *holders;
}

void hold_rules(GDBusConnection* connection) {
  if (rule_holders()[connection]++ > 0) return;
  tell_bus(connection, "AddMatch", property_rule);
  tell_bus(connection, "AddMatch", owner_rule);
}

void let_go_of_rules(GDBusConnection* connection) {
  auto holder = rule_holders().find(connection);
  if (holder == rule_holders().end() || --holder->second > 0) return;
  rule_holders().erase(holder);
  if (g_dbus_connection_is_closed(connection)) return;
  tell_bus(connection, "RemoveMatch", property_rule);
  tell_bus(connection, "RemoveMatch", owner_rule);
}

// The subscriptions follow the library's connection: a bus that restarted
// gives a new one, found after the round that made it.
void watch_engine::subscribe_to_current_connection() {
  connection_ptr now = current_library_connection();
  if (now.get() == subscribed_.get()) return;
  unsubscribe();
  if (!now) return;
  subscribed_ = std::move(now);
  GDBusConnection* connection = subscribed_.get();
  hold_rules(connection);
  properties_subscription_ = g_dbus_connection_signal_subscribe(
      connection, nullptr, properties_interface, "PropertiesChanged", nullptr, nullptr,
      G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, on_properties_changed,
      new std::weak_ptr<watch_engine>{weak_from_this()}, delete_weak_engine);
  owner_subscription_ = g_dbus_connection_signal_subscribe(
      connection, nullptr, bus_name, "NameOwnerChanged", "/org/freedesktop/DBus",
      controller_bus_name, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, on_name_owner_changed,
      new std::weak_ptr<watch_engine>{weak_from_this()}, delete_weak_engine);
  ask_owner();
  // A change between the last round's reads and the rules reaching the bus
  // sent no signal the watch could get: one more round, whose reads the bus
  // takes after the rules (sent now or by an earlier watch), sees it.
  pending_full_ = true;
}

// Whether the service has an owner now; its changes come as signals after.
void watch_engine::ask_owner() {
  g_dbus_connection_call(subscribed_.get(), bus_name, "/org/freedesktop/DBus", bus_name,
                         "GetNameOwner", g_variant_new("(s)", controller_bus_name),
                         G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         static_cast<int>(call_timeout().count()), owner_question_.get(),
                         on_owner_reply, new std::weak_ptr<watch_engine>{weak_from_this()});
}

void watch_engine::on_owner_reply(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::weak_ptr<watch_engine>> engine{
      static_cast<std::weak_ptr<watch_engine>*>(data)};
  GError* raw = nullptr;
  const variant_ptr reply{g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw)};
  const error_ptr error{raw};
  const text_ptr remote_name{error ? g_dbus_error_get_remote_error(error.get()) : nullptr};
  const bool no_owner =
      g_strcmp0(remote_name.get(), "org.freedesktop.DBus.Error.NameHasNoOwner") == 0;
  if (!reply && !no_owner) return;
  const char* name = nullptr;
  if (reply) g_variant_get(reply.get(), "(&s)", &name);
  if (auto alive = engine->lock()) alive->owner_known(name);
}

void watch_engine::owner_known(const char* name) {
  if (stopped_) return;
  const bool present = name != nullptr;
  owner_ = present ? owner::present : owner::absent;
  owner_name_ = present ? name : "";
  if (present || gone_ || !reported_once_) return;
  gone_ = true;
  add_event(TARSEL_WATCH_EVENT_SERVICE_GONE);
  deliver();
}

void watch_engine::unsubscribe() {
  if (!subscribed_) return;
  GDBusConnection* connection = subscribed_.get();
  g_dbus_connection_signal_unsubscribe(connection, properties_subscription_);
  g_dbus_connection_signal_unsubscribe(connection, owner_subscription_);
  // While the connection is held: the key is not used for another.
  let_go_of_rules(connection);
  properties_subscription_ = owner_subscription_ = 0;
  subscribed_.reset();
}

void watch_engine::on_properties_changed(GDBusConnection*, const char* sender, const char* path,
                                         const char*, const char*, GVariant*, gpointer data) {
  if (auto engine = static_cast<std::weak_ptr<watch_engine>*>(data)->lock())
    engine->hint(sender, path);
}

// Only the bus's own: a peer may send anything to the connection directly.
void watch_engine::on_name_owner_changed(GDBusConnection*, const char* sender, const char*,
                                         const char*, const char*, GVariant* parameters,
                                         gpointer data) {
  if (g_strcmp0(sender, bus_name) != 0 ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)")))
    return;
  const char* old_owner = nullptr;
  const char* new_owner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", nullptr, &old_owner, &new_owner);
  if (auto engine = static_cast<std::weak_ptr<watch_engine>*>(data)->lock())
    engine->owner_changed(old_owner, new_owner);
}

// Only the service's own: any peer may send a signal to the connection
// directly, past the rule.
void watch_engine::hint(const char* sender, const char* object_path) {
  if (stopped_ || object_path == nullptr || owner_name_.empty() ||
      g_strcmp0(sender, owner_name_.c_str()) != 0)
    return;
  if (std::strcmp(object_path, controller_root_path) == 0) {
    pending_full_ = true;
  } else if (g_str_has_prefix(object_path, light_path_prefix)) {
    std::string light = std::string{"led"} + (object_path + std::strlen(light_path_prefix));
    if (!watched(light)) return;
    pending_lights_.insert(std::move(light));
  } else {
    return;
  }
  schedule();
}

// The owner's changes tell at once that the service went or came; what was
// being read for the owner before is dropped.
void watch_engine::owner_changed(const char* old_owner, const char* new_owner) {
  if (stopped_) return;
  ++epoch_;
  owner_ = *new_owner != '\0' ? owner::present : owner::absent;
  owner_name_ = new_owner;
  if (*old_owner != '\0' && !gone_ && reported_once_) {
    gone_ = true;
    add_event(TARSEL_WATCH_EVENT_SERVICE_GONE);
    deliver();
  }
  pending_full_ = true;
  pending_probe_ = pending_probe_ || *new_owner != '\0';
  schedule();
}

// ---- From the caller's thread --------------------------------------------------

bool start_engine(watch_parts& parts, std::optional<std::vector<std::string>> lights,
                  milliseconds interval) {
  parts.engine = std::make_shared<watch_engine>(parts.sink, std::move(lights), interval);
  return run_on_library_thread([engine = parts.engine] { engine->start(); });
}

void stop_engine(const std::shared_ptr<watch_engine>& engine) {
  run_on_library_thread([engine] { engine->stop(); });
}

}  // namespace tarsel::internal
