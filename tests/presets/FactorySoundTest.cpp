// Each factory preset does what its title says: responses checked with the
// display's cookbook magnitude on the loaded patch, morph settings checked
// against the title's rate and motion words, and levels checked on pink noise
// through the whole processor.

#include "PresetTestSupport.h"

#include <cmath>
#include <functional>
#include <set>

namespace
{
// Loads every factory preset once through a real processor, keeps its morph settings and filter
// snapshot, and judges its frequency response by sampling magnitudes at log-spaced frequencies at
// the sample rate fixed here. The title rules pair keyword patterns with predicates on a loaded
// preset, and the first test applies each rule to every preset whose name matches it. A second
// test maps rate phrases in titles to beat lengths. The level test streams pink noise through a
// fresh processor per preset, driven by a scripted play head, and bounds the RMS gain.
constexpr double kRate = 48000.0;

// A factory preset as the processor holds it after loading.
struct Loaded
{
    juce::String name;
    // Choice indices, truncated from the raw parameter values by rawIndex.
    int source = 0, syncRate = 0, direction = 0, easing = 0;
    float freeRate = 0;
    // Every response query dereferences this, so it must be set; loadedFactory sets it for every
    // entry.
    std::shared_ptr<const std::vector<zelkor::FilterDef>> defs;

    // Any source other than Manual counts as automatic, whether synced or free.
    bool isAuto() const { return source != zelkor::Manual; }

    // Single-point slots stay fixed across the morph, so only an enabled slot with two or more
    // points makes the preset move.
    bool moves() const
    {
        for (auto& d : *defs)
            if (d.on && d.points.size() > 1)
                return true;

        return false;
    }

    double dB (double freq, float m = 0.0f) const
    {
        // The -200 dB floor turns a zero magnitude into a finite value instead of minus infinity,
        // so max, min and mean stay usable.
        return juce::Decibels::gainToDecibels ((double) zelkor::MorphEngine::magnitudeFor (freq, kRate, *defs, m), -200.0);
    }

    template <typename Fn>
    double overBand (double lo, double hi, float m, double start, Fn combine) const
    {
        // Visits steps + 1 = 201 log-spaced frequencies from lo to hi inclusive; for lo = 100 and
        // hi = 10000, i = 100 gives 100 * 100^0.5 = 1000 Hz.
        double r = start;
        const int steps = 200;

        for (int i = 0; i <= steps; ++i)
            r = combine (r, dB (lo * std::pow (hi / lo, i / (double) steps), m));

        return r;
    }

    // The start values sit far outside the -200 dB floor, so the first sample always replaces
    // them.
    double maxDb (double lo, double hi, float m = 0.0f) const { return overBand (lo, hi, m, -1000.0, [] (double a, double b) { return std::max (a, b); }); }
    double minDb (double lo, double hi, float m = 0.0f) const { return overBand (lo, hi, m, 1000.0, [] (double a, double b) { return std::min (a, b); }); }
    // Dividing by 201 matches the 201 points overBand visits; changing steps there means changing
    // this too.
    double meanDb (double lo, double hi, float m = 0.0f) const { return overBand (lo, hi, m, 0.0, std::plus<double>()) / 201.0; }

    // Morph positions the preset reaches: the whole travel when anything moves.
    std::vector<float> positions() const
    {
        // A static preset yields the single position 0, so somewhere and everywhere both reduce to
        // one check there.
        if (! moves())
            return { 0.0f };

        std::vector<float> m;

        // Seventeen evenly spaced positions from 0 to 1 inclusive.
        for (int i = 0; i <= 16; ++i)
            m.push_back ((float) i / 16.0f);

        return m;
    }

    // True as soon as the predicate holds at any reached morph position.
    bool somewhere (std::function<bool (float)> f) const
    {
        for (auto m : positions())
            if (f (m))
                return true;

        return false;
    }

    // True only if the predicate holds at every reached morph position.
    bool everywhere (std::function<bool (float)> f) const
    {
        for (auto m : positions())
            if (! f (m))
                return false;

        return true;
    }

    // Where a raw cycle position (or the morph knob) lands after direction and easing.
    float shaped (float x) const
    {
        // PingPong folds the cycle, so x = 0.75 becomes 0.5. Decelerate then maps 0.5 to 1 - 0.25
        // = 0.75, and Accelerate would map it to 0.25.
        if (direction == zelkor::Backward)
            x = 1.0f - x;
        else if (direction == zelkor::PingPong)
            x = x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x;

        if (easing == zelkor::Decelerate)
            x = 1.0f - (1.0f - x) * (1.0f - x);
        else if (easing == zelkor::Accelerate)
            x = x * x;

        return x;
    }

    std::vector<const zelkor::FilterDef*> slotsOn() const
    {
        // The pointers refer into *defs and stay valid while the snapshot lives. The result is
        // empty when no slot is on, and callers that take front() or [0] rely on at least one
        // enabled slot.
        std::vector<const zelkor::FilterDef*> r;

        for (auto& d : *defs)
            if (d.on)
                r.push_back (&d);

        return r;
    }

    bool hasType (int type) const
    {
        for (auto* d : slotsOn())
            if (d->type == type)
                return true;

        return false;
    }

    // The slot whose frequency travels furthest along its path.
    const zelkor::FilterDef& sweepingSlot() const
    {
        // Starts from the first enabled slot. The strict comparison keeps the earlier slot on
        // ties, and a single-point slot has a ratio of 1.
        const zelkor::FilterDef* best = slotsOn().front();
        double bestRange = 0;

        for (auto* d : slotsOn())
        {
            // The seeds make the first point set both ends. Points at 200 and 3200 Hz give a range
            // of 16.
            float lo = 1e9f, hi = 0;

            for (auto& p : d->points)
            {
                lo = std::min (lo, p.freq);
                hi = std::max (hi, p.freq);
            }

            if (hi / lo > bestRange)
            {
                bestRange = hi / lo;
                best = d;
            }
        }

        return *best;
    }

    // Frequency of the sweeping slot over one cycle (or the knob's travel).
    std::vector<float> sweep() const
    {
        std::vector<float> f;
        const auto& slot = sweepingSlot();

        // Thirty-two samples across the travel, each passed through direction and easing as the
        // processor would apply them.
        for (int i = 0; i < 32; ++i)
            f.push_back (zelkor::MorphEngine::pointAt (slot.points, shaped ((float) i / 32.0f)).freq);

        // Automatic sources take their last sample just short of the cycle's end at 31.9/32. A
        // hand-moved preset takes the knob's full end at 1.0.
        f.push_back (zelkor::MorphEngine::pointAt (slot.points, shaped (isAuto() ? 31.9f / 32.0f : 1.0f)).freq);
        return f;
    }

    bool sweepsUp() const
    {
        // Rising allows a 0.1% dip between neighbours and needs the end above four times the
        // start. A sweep from 200 to 1000 Hz passes, while one from 200 to 600 Hz fails.
        auto f = sweep();

        for (size_t i = 1; i < f.size(); ++i)
            if (f[i] < f[i - 1] * 0.999f)
                return false;

        return f.back() > 4.0f * f.front();
    }

    bool sweepsDown() const
    {
        // Mirrors sweepsUp with a 0.1% tolerance, but the start needs only 2.5 times the end, so
        // 1000 down to 350 Hz passes.
        auto f = sweep();

        for (size_t i = 1; i < f.size(); ++i)
            if (f[i] > f[i - 1] * 1.001f)
                return false;

        return f.front() > 2.5f * f.back();
    }
};

int rawIndex (KRZelkorAudioProcessor& p, const char* id)
{
    // Choice parameters hold their index as a float, and the cast truncates it.
    return (int) p.apvts.getRawParameterValue (id)->load();
}

const std::vector<Loaded>& loadedFactory()
{
    // Built once on first use by a function-local static. One processor is reused, so each load
    // replaces the state left by the previous preset.
    static const auto presets = []
    {
        std::vector<Loaded> r;
        KRZelkorAudioProcessor processor;

        for (auto& f : zelkor::test::readFactoryPresets())
        {
            // Loads before any parameter is read, so every read below reflects this preset.
            processor.loadPresetBlock (f.data, f.size);

            Loaded l;
            l.name = f.name;
            l.source = rawIndex (processor, "morph_source");
            l.syncRate = rawIndex (processor, "morph_rate_sync");
            l.direction = rawIndex (processor, "morph_direction");
            l.easing = rawIndex (processor, "morph_easing");
            l.freeRate = processor.apvts.getRawParameterValue ("morph_rate_hz")->load();
            // Each entry keeps the snapshot pointer returned right after its own load.
            l.defs = processor.getSnapshot();
            r.push_back (std::move (l));
        }

        return r;
    }();

    return presets;
}

//==============================================================================
struct Formants
{
    const char* vowel;
    // The first two formant frequencies in Hz.
    float f1, f2;
};

// vowelAt returns the first match in this order. With slots at 410 and 820 Hz, both Oh and Oo
// accept the pair, and Oh wins.
const Formants kVowels[] = { { "Ah", 800, 1200 }, { "Eh", 550, 1800 }, { "Ee", 300, 2300 }, { "Oh", 500, 850 }, { "Oo", 350, 800 } };

// The window is open at both ends: for a target of 800 Hz, values strictly between 640 and 960 Hz
// pass.
bool near (float f, float target) { return f > target * 0.8f && f < target * 1.2f; }

// Which vowel the first two slots sit on at morph position m, if any.
const Formants* vowelAt (const Loaded& p, float m)
{
    // The first two enabled slots are read at the raw morph position, without direction or easing.
    auto on = p.slotsOn();

    if (on.size() < 2)
        return nullptr;

    const float a = zelkor::MorphEngine::pointAt (on[0]->points, m).freq;
    const float b = zelkor::MorphEngine::pointAt (on[1]->points, m).freq;

    for (auto& v : kVowels)
        if (near (a, v.f1) && near (b, v.f2))
            return &v;

    return nullptr;
}

const Formants* vowelNamed (const juce::String& word)
{
    for (auto& v : kVowels)
        if (word == v.vowel)
            return &v;

    return nullptr;
}

bool vowelTitleHolds (const Loaded& p)
{
    // For a title with tokens "Vowel Ah to Ee", "to" is at index 2, from resolves to Ah and dest
    // to Ee. Without "to", dest equals from.
    auto words = juce::StringArray::fromTokens (p.name, false);
    // A "to" at index 0 counts as absent, because the checks below require to > 0.
    const int to = words.indexOf ("to");
    const Formants* from = nullptr;

    for (int i = 0; i < (to > 0 ? to : words.size()) && from == nullptr; ++i)
        from = vowelNamed (words[i]);

    // If "to" is the last token, the index is out of range and StringArray returns an empty
    // string, so vowelNamed gives null and the check fails.
    const auto* dest = to > 0 ? vowelNamed (words[to + 1]) : from;
    auto on = p.slotsOn();

    if (from == nullptr || dest == nullptr || on.size() < 2)
        return false;

    // Pure vowels use band passes; "Color" and "Choir" boost with bells.
    const bool bells = p.name.contains ("Color") || p.name.contains ("Choir");

    // Both formant slots must be the expected type. Bells must also boost at their first point.
    for (size_t i = 0; i < 2; ++i)
        if (on[i]->type != (bells ? zelkor::Bell : zelkor::BandPass) || (bells && on[i]->points[0].gain <= 0))
            return false;

    // Compares pointers into kVowels at the two ends of the raw travel.
    return vowelAt (p, 0.0f) == from && vowelAt (p, 1.0f) == dest;
}

// The first phrase found in the title gives its cycle length in beats.
struct RateWord
{
    const char* phrase;
    // Cycle length in beats, where a quarter note is one beat and a bar is four.
    double beats;
};

// Order matters because the first contained phrase wins: "Triplet 8th" and "Dotted 8th" come
// before "8th", and "Triplet Quarter" comes before "Quarter".
const RateWord kRateWords[] = { { "Triplet Quarter", 2.0 / 3.0 }, { "Triplet 8th", 1.0 / 3.0 }, { "Dotted 8th", 0.75 },
                                { "Half-Bar", 2 }, { "8-Bar", 32 }, { "4-Bar", 16 }, { "2-Bar", 8 }, { "1-Bar", 4 },
                                { "Bar Sweep", 4 }, { "16th", 0.25 }, { "8th", 0.5 }, { "Quarter", 1 } };

const RateWord* rateWordOf (const juce::String& title)
{
    for (auto& w : kRateWords)
        if (title.contains (w.phrase))
            return &w;

    return nullptr;
}

//==============================================================================
struct TitleRule
{
    const char* keywords;   // '|' separated; a leading '!' excludes titles with that word
    // Quoted in the failure message when the predicate fails.
    const char* meaning;
    std::function<bool (const Loaded&)> holds;
};

bool matches (const TitleRule& rule, const juce::String& name)
{
    // Matching is a case-sensitive substring test, so "HP" hits any title containing those
    // letters. Any excluded word rejects the title whatever the order of the keywords.
    bool hit = false;

    for (auto& k : juce::StringArray::fromTokens (rule.keywords, "|", {}))
    {
        if (k.startsWithChar ('!'))
        {
            if (name.contains (k.substring (1)))
                return false;
        }
        else if (name.contains (k))
        {
            hit = true;
        }
    }

    return hit;
}

// A preset may match several rules and must satisfy each one; each rule is checked on its own.
const TitleRule kTitleRules[] = {
    { "Presence", "lifts 2.5-5 kHz above 1 kHz", [] (const Loaded& p)
      { return p.somewhere ([&] (float m) { return p.maxDb (2500, 5000, m) >= std::max (1.5, p.dB (1000, m) + 1.0); }); } },
    { "Mud", "cuts the low mids", [] (const Loaded& p)
      { return p.everywhere ([&] (float m) { return p.minDb (200, 500, m) <= -1.5; }); } },
    { "Telephone|Phone to Full", "band-limits to about 300 Hz - 3.4 kHz", [] (const Loaded& p)
      {
          // Judged at morph 0 only. The passband peak must stand 12 dB above 100 Hz and 10 kHz but
          // stay within 8 dB of the 300 Hz and 3.4 kHz edges.
          const double peak = p.maxDb (500, 2500);
          return peak - p.dB (100) >= 12 && peak - p.dB (10000) >= 12
                 && peak - p.dB (300) <= 8 && peak - p.dB (3400) <= 8;
      } },
    { "Phone to Full", "opens to the full band at the end of the travel", [] (const Loaded& p)
      { return std::abs (p.dB (100, 1.0f)) < 1 && std::abs (p.dB (10000, 1.0f)) < 1; } },
    { "Lyrin Radio|AM Radio|Radio BP|Broken Radio|Intercom|Megaphone|Old Film|Lo-Fi|Cassette|Retro Game|Distant",
      "keeps the mids and loses lows and highs", [] (const Loaded& p)
      {
          return p.everywhere ([&] (float m)
          {
              // For moving presets, the mid peak is compared with both extremes at each of the 17
              // positions.
              const double peak = p.maxDb (300, 3000, m);
              return peak - p.dB (50, m) >= 6 && peak - p.dB (15000, m) >= 6;
          });
      } },
    { "Air|Sheen|Sparkle|Shimmer|Sizzle", "lifts the top octaves above 1 kHz", [] (const Loaded& p)
      { return p.somewhere ([&] (float m) { return p.maxDb (8000, 20000, m) >= p.dB (1000, m) + 1.5; }); } },
    { "Warm", "tilts towards the lows", [] (const Loaded& p)
      { return p.everywhere ([&] (float m) { return p.meanDb (80, 400, m) - p.meanDb (4000, 12000, m) >= 1; }); } },
    { "Bright", "tilts towards the highs", [] (const Loaded& p)
      { return p.somewhere ([&] (float m) { return p.meanDb (4000, 12000, m) - p.meanDb (80, 400, m) >= 1; }); } },
    { "Dark|Muffled|Underwater", "loses the highs", [] (const Loaded& p)
      { return p.everywhere ([&] (float m) { return p.meanDb (4000, 12000, m) <= p.meanDb (80, 400, m) - 6; }); } },
    { "De-Ess|Sibilance", "cuts the sibilance band", [] (const Loaded& p) { return p.minDb (5000, 9000) <= -2; } },
    { "Harsh", "cuts 2.5-4 kHz", [] (const Loaded& p) { return p.minDb (2500, 4000) <= -2; } },
    { "Tame", "cuts the upper band", [] (const Loaded& p) { return p.minDb (3000, 9000) <= -2; } },
    { "Nasal Cut", "cuts around 1 kHz", [] (const Loaded& p) { return p.dB (1000) <= -2; } },
    { "Tone Nasal", "boosts around 1 kHz", [] (const Loaded& p) { return p.dB (1000) >= 3; } },
    { "Boxy", "cuts 300-700 Hz", [] (const Loaded& p) { return p.minDb (300, 700) <= -2; } },
    { "Tubby", "cuts 150-300 Hz", [] (const Loaded& p) { return p.minDb (150, 300) <= -2; } },
    { "Hollow", "scoops the mids", [] (const Loaded& p) { return p.minDb (500, 1200) <= -3; } },
    { "Scoop", "cuts all along its path", [] (const Loaded& p)
      { return p.everywhere ([&] (float m) { return p.minDb (200, 2000, m) <= -3; }); } },
    { "Sub Kill", "removes the sub", [] (const Loaded& p) { return p.dB (30) <= -20 && std::abs (p.dB (1000)) < 0.5; } },
    { "Sub Only", "keeps only the sub", [] (const Loaded& p) { return p.dB (50) >= -3 && p.dB (1000) <= -30; } },
    { "Air Only", "keeps only the air", [] (const Loaded& p) { return p.dB (12000) >= -3 && p.dB (1000) <= -30; } },
    { "Kick Sub|Deep Sub|Sub Lift|Warm Sub", "lifts the sub", [] (const Loaded& p) { return p.maxDb (30, 80) >= 2; } },
    { "Sub Control", "holds the sub back", [] (const Loaded& p) { return p.maxDb (30, 80) <= 0; } },
    { "Sub Pulse", "pulses the sub", [] (const Loaded& p) { return p.dB (60, 0.0f) >= 4 && std::abs (p.dB (60, 1.0f)) < 1; } },
    { "Pump", "ducks the lows at the start of each cycle and lets them back", [] (const Loaded& p)
      { return p.dB (60, p.shaped (0.0f)) <= -6 && std::abs (p.dB (60, p.shaped (0.99f))) < 1; } },
    { "Punch", "lifts 60-130 Hz", [] (const Loaded& p) { return p.maxDb (60, 130) >= 2; } },
    { "Click|Crack|Crisp|Bite|Clank", "lifts the attack band", [] (const Loaded& p) { return p.maxDb (1500, 6000) >= 3; } },
    { "Body|Fat|Full Male|Rich|Croon", "lifts 120-300 Hz", [] (const Loaded& p) { return p.maxDb (120, 300) >= 2; } },
    { "Tight", "rolls off below the bass", [] (const Loaded& p) { return p.dB (25) <= -3; } },
    { "Cut-Through|Lead Cut|Piano Cut|Perc Cut|Bright Cut|Gtr Cut", "lifts the band that cuts through a mix",
      [] (const Loaded& p) { return p.maxDb (700, 5000) >= 2; } },
    { "Clarity|Clear", "lifts the top and clears the low mids", [] (const Loaded& p)
      { return p.maxDb (2000, 12000) >= 1.5 && p.minDb (150, 400) <= -1; } },
    { "Smile", "lifts lows and highs over the mids", [] (const Loaded& p)
      { return p.dB (60) > p.dB (1000) + 1 && p.dB (12000) > p.dB (1000) + 1; } },
    { "Boombox", "boomy and band-limited", [] (const Loaded& p) { return p.maxDb (80, 150) >= 3 && p.dB (15000) <= -6; } },
    { "Mstr", "stays gentle", [] (const Loaded& p) { return p.maxDb (40, 12000) <= 3.5 && p.minDb (40, 12000) >= -3.5; } },
    { "Glue", "moves by 2 dB at most", [] (const Loaded& p) { return p.maxDb (40, 12000) <= 2 && p.minDb (40, 12000) >= -2; } },
    { "Notch", "notches deeply", [] (const Loaded& p)
      {
          // Only the first enabled Notch slot is judged. Its depth is measured at the slot's own
          // frequency at each morph position.
          for (auto* d : p.slotsOn())
              if (d->type == zelkor::Notch)
                  return p.everywhere ([&] (float m) { return p.dB (zelkor::MorphEngine::pointAt (d->points, m).freq, m) <= -20; });

          return false;
      } },
    { "Comb", "stacks four or more sharp filters", [] (const Loaded& p)
      {
          int sharp = 0;

          // Sharpness is read from each enabled slot's first point only.
          for (auto* d : p.slotsOn())
              sharp += d->points[0].q >= 6 ? 1 : 0;

          return sharp >= 4;
      } },
    { "Metallic|Ringy", "rings with a sharp resonant boost", [] (const Loaded& p)
      {
          for (auto* d : p.slotsOn())
              if (d->points[0].q >= 6 && d->points[0].gain >= 6)
                  return true;

          return false;
      } },
    { "Reso|Scream", "resonates", [] (const Loaded& p)
      {
          // Any point of any enabled slot with Q of 4 or more is enough.
          for (auto* d : p.slotsOn())
              for (auto& pt : d->points)
                  if (pt.q >= 4)
                      return true;

          return false;
      } },
    { "LP", "is a low pass", [] (const Loaded& p) { return p.hasType (zelkor::LowPass); } },
    { "HP", "is a high pass", [] (const Loaded& p) { return p.hasType (zelkor::HighPass); } },
    { "Bandpass|Narrow BP|Wah", "is a band pass", [] (const Loaded& p) { return p.hasType (zelkor::BandPass); } },
    { "Narrow", "is narrow", [] (const Loaded& p) { return p.slotsOn()[0]->points[0].q >= 4; } },
    { "Wide Open", "is open up to 10 kHz", [] (const Loaded& p) { return std::abs (p.dB (10000)) < 1; } },
    { "Vowel Ah|Vowel Eh|Vowel Ee|Vowel Oh|Vowel Oo|Choir Ah", "sits on the vowel's first two formants", vowelTitleHolds },
    { "Vowel Sweep|Talking|Vowel Draw Walk|Reverse Vowel|Formant Wobble", "walks through two vowels or more", [] (const Loaded& p)
      {
          // Sixty-one raw positions; the set holds distinct table entries, so lingering on one
          // vowel counts once.
          std::set<const Formants*> seen;

          for (int i = 0; i <= 60; ++i)
              if (auto* v = vowelAt (p, (float) i / 60.0f))
                  seen.insert (v);

          return seen.size() >= 2;
      } },
    { "Uplifter|Riser|Build Tension|Drop Prep|Impact Prep|Sweep Up|Accel Sweep|Decel Sweep|Free Sweep|Chop|!Reverse",
      "sweeps upwards over its cycle", [] (const Loaded& p) { return p.sweepsUp(); } },
    { "Downshift|Sweep Down|Backwards Sweep|Reverse Riser|Filter Drop|Sub Drop|Manual Fade|Gate",
      "sweeps downwards over its cycle", [] (const Loaded& p) { return p.sweepsDown(); } },
    { "Uplifter|Downshift|Drop Prep|Build Tension|Filter Drop|Impact Prep|Reverse Riser|Air Riser|Sub Drop",
      "runs on the host's tempo", [] (const Loaded& p) { return p.source == zelkor::AutoSync; } },
    { "Manual", "is moved by hand", [] (const Loaded& p) { return p.source == zelkor::Manual && p.moves(); } },
    { "Free", "runs freely", [] (const Loaded& p) { return p.source == zelkor::AutoFree; } },
    { "Wobble|Wob|Bounce|Tremolo|Wah 8th|Swell", "wobbles back and forth", [] (const Loaded& p)
      { return p.isAuto() && p.direction == zelkor::PingPong; } },
    { "Backwards|Reverse Riser", "runs backwards", [] (const Loaded& p) { return p.direction == zelkor::Backward; } },
    { "Accel", "accelerates", [] (const Loaded& p) { return p.easing == zelkor::Accelerate; } },
    { "Decel", "decelerates", [] (const Loaded& p) { return p.easing == zelkor::Decelerate; } },
    { "Steps Up|Steps Down|Bell March", "moves in steps", [] (const Loaded& p)
      {
          // The points of the first enabled slot must not fall in frequency, or not rise for
          // titles containing "Down", and there must be at least five of them.
          auto& pts = p.slotsOn()[0]->points;
          const bool up = ! p.name.contains ("Down");

          for (size_t i = 1; i < pts.size(); ++i)
              if (up ? pts[i].freq < pts[i - 1].freq : pts[i].freq > pts[i - 1].freq)
                  return false;

          return pts.size() >= 5;
      } },
    { "Arc Up|Mountain", "boosts along its path", [] (const Loaded& p)
      { return p.somewhere ([&] (float m) { return p.maxDb (100, 16000, m) >= 5; }); } },
    { "Arc Down|Valley", "dips along its path and returns flat", [] (const Loaded& p)
      { return p.somewhere ([&] (float m) { return p.minDb (100, 16000, m) <= -5; }) && p.maxDb (100, 16000, 1.0f) < 0.5; } },
    { "Sine Gain|Ripple", "swings between boost and cut", [] (const Loaded& p)
      {
          return p.somewhere ([&] (float m) { return p.maxDb (100, 16000, m) >= 3; })
                 && p.somewhere ([&] (float m) { return p.minDb (100, 16000, m) <= -3; });
      } },
    { "Tilt Waves", "tilts one way and then the other", [] (const Loaded& p)
      {
          return p.somewhere ([&] (float m) { return p.dB (10000, m) - p.dB (60, m) >= 4; })
                 && p.somewhere ([&] (float m) { return p.dB (60, m) - p.dB (10000, m) >= 4; });
      } },
    { "Q Pulse", "changes only its width", [] (const Loaded& p)
      {
          // The frequency stays the same at both ends while Q shrinks at least fivefold.
          auto& pts = p.slotsOn()[0]->points;
          return pts.front().freq == pts.back().freq && pts.front().q >= 5 * pts.back().q;
      } },
};
} // namespace

TEST (FactorySound, EveryPresetDoesWhatItsTitleSays)
{
    // Pins the preset count, so adding or dropping a factory preset fails here first.
    ASSERT_EQ (loadedFactory().size(), 250u);

    for (auto& rule : kTitleRules)
    {
        int matched = 0;

        for (auto& p : loadedFactory())
        {
            if (! matches (rule, p.name))
                continue;

            ++matched;
            EXPECT_TRUE (rule.holds (p)) << p.name << " should be a preset that " << rule.meaning;
        }

        // A rule that no title matches fails here, which catches keywords left over after presets
        // are renamed.
        EXPECT_GT (matched, 0) << "no title matches " << rule.keywords;
    }
}

TEST (FactorySound, RateWordsInTitlesMatchTheSyncedRate)
{
    int matched = 0;

    for (auto& p : loadedFactory())
    {
        // Drops the first word before matching. A title without a space yields an empty string and
        // never matches.
        const auto title = p.name.fromFirstOccurrenceOf (" ", false, false);

        if (auto* w = rateWordOf (title))
        {
            ++matched;
            EXPECT_EQ (p.source, zelkor::AutoSync) << p.name;
            // syncBeats is compared with the phrase's beats within a few ULPs, so, for example,
            // "Dotted 8th" needs exactly 0.75.
            EXPECT_DOUBLE_EQ (zelkor::MorphModulator::syncBeats (p.syncRate), w->beats) << p.name;
        }
    }

    EXPECT_GT (matched, 20);
}

//==============================================================================
namespace
{
// Reports a steady 120 bpm with the transport playing. measureLevel advances ppq between blocks to
// drive synced presets.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (ppq);
        info.setIsPlaying (true);
        return info;
    }

    double ppq = 0.0;
};

// Loudest change of RMS level (in dB) that a preset makes to pink noise at
// -18 dBFS: at several knob positions for presets moved by hand, and over a
// whole cycle for moving ones (the cycle compressed into 64 blocks).
struct LevelResult
{
    // Starts below any measured value, so the first measured window replaces it.
    double maxGainDb = -1000.0;
    // Drops to false on the first NaN or infinite output sample and stays false.
    bool finite = true;
};

LevelResult measureLevel (const zelkor::test::PresetFile& preset, const juce::AudioBuffer<float>& noise)
{
    // A cycle spans 64 blocks, measured as 16 windows of 4 after 4 warm-up blocks, 68 blocks in
    // all. A moving hand-set preset uses 5 positions of 12 blocks, 60 in all.
    constexpr int blockSize = 512, warmUp = 4, window = 4, cycleBlocks = 64;

    KRZelkorAudioProcessor processor;
    ScriptedPlayHead head;
    // The play head is attached before loading, so the processor sees it from the first block.
    processor.setPlayHead (&head);
    processor.loadPresetBlock (preset.data, preset.size);

    const int source = rawIndex (processor, "morph_source");
    // Synced presets advance ppq by these beats spread over cycleBlocks measured blocks.
    const double beats = zelkor::MorphModulator::syncBeats (rawIndex (processor, "morph_rate_sync"));

    if (source == zelkor::AutoFree)
        zelkor::test::setPlainValue (processor, "morph_rate_hz", (float) (kRate / (cycleBlocks * blockSize)));

    processor.prepareToPlay (kRate, blockSize);

    LevelResult result;
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int noiseBlock = 0;

    // Runs blocks of consecutive noise; when measured, compares the level of
    // the whole run with the level of the noise that went in.
    auto run = [&] (int blocks, bool measure)
    {
        double inSum = 0, outSum = 0;

        // noiseBlock carries over between calls, so each run takes fresh noise and no segment is
        // played twice; the assertion guards the buffer's end.
        for (int b = 0; b < blocks; ++b, ++noiseBlock)
        {
            jassert ((noiseBlock + 1) * blockSize <= noise.getNumSamples());

            // Warm-up blocks leave ppq untouched, so the measured blocks alone cover exactly one
            // synced cycle.
            if (source == zelkor::AutoSync && measure)
                head.ppq += beats / cycleBlocks;

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, noise, ch, noiseBlock * blockSize, blockSize);

            processor.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const double x = noise.getSample (ch, noiseBlock * blockSize + i);
                    const double y = block.getSample (ch, i);
                    result.finite = result.finite && std::isfinite (y);
                    inSum += x * x;
                    outSum += y * y;
                }
            }
        }

        if (measure)
            result.maxGainDb = std::max (result.maxGainDb, 10.0 * std::log10 (std::max (outSum, 1.0e-30) / inSum));
    };

    if (source == zelkor::Manual)
    {
        bool moves = false;

        // Motion is judged from the slots in the preset file, not from processor state.
        for (auto& s : preset.slots)
            moves = moves || (s.on && s.points.size() > 1);

        for (float m : moves ? std::vector<float> { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f } : std::vector<float> { 0.0f })
        {
            // Each knob position gets warm-up blocks to settle and then two separate measured
            // windows.
            zelkor::test::setPlainValue (processor, "morph", m);
            run (warmUp, false);
            run (window, true);
            run (window, true);
        }
    }
    else
    {
        run (warmUp, false);

        // Sixteen windows of four blocks cover the 64-block cycle.
        for (int w = 0; w < cycleBlocks / window; ++w)
            run (window, true);
    }

    // Locals are destroyed in reverse order, so head goes before processor; detaching here stops
    // the processor from holding a dangling pointer.
    processor.setPlayHead (nullptr);
    return result;
}
} // namespace

TEST (FactorySound, NoPresetRaisesPinkNoiseByMoreThan9dB)
{
    // Long enough for the longest run: five knob positions of 12 blocks each.
    const auto noise = zelkor::test::makePinkNoise (2, 72 * 512);
    double loudest = -1000.0;
    juce::String loudestName;

    for (auto& preset : zelkor::test::readFactoryPresets())
    {
        // Each preset gets its own processor, so no state carries over from the previous one.
        const auto r = measureLevel (preset, noise);
        EXPECT_TRUE (r.finite) << preset.name;
        // Any window louder than the input by more than 9 dB fails the preset.
        EXPECT_LE (r.maxGainDb, 9.0) << preset.name;

        if (r.maxGainDb > loudest)
        {
            loudest = r.maxGainDb;
            loudestName = preset.name;
        }
    }

    // Guards the measurement itself: boosting presets must show up as louder.
    EXPECT_GT (loudest, 1.0);
    // Records the loudest preset and its gain as a test property in the test output.
    RecordProperty ("loudest", (loudestName + " " + juce::String (loudest, 2) + " dB").toStdString());
}
