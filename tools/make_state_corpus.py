#!/usr/bin/env python3
"""Writes the hostile state blocks of tests/engine/state_corpus/.

Files named unreadable_* must be refused whole; every other file may be read.
The state tests and the fuzzer's seed corpus both use the folder. Very large
blocks (100000 points, 1 MB attributes, 100000 levels) are built by the test
itself instead of being committed.
"""

import base64
import os
import random
import struct
import sys

HEADER = '<?xml version="1.0" encoding="UTF-8"?> '
IDS = ["bypass", "in_gain", "mix", "morph", "morph_direction", "morph_easing",
       "morph_rate_hz", "morph_rate_sync", "morph_source", "out_gain"]
VALUES = ["0.0", "1.5", "60.0", "0.25", "1.0", "2.0", "3.5", "7.0", "2.0", "-4.0"]


def frame(text, length=None):
    data = text if isinstance(text, bytes) else text.encode("utf-8")
    n = len(data) if length is None else length
    return b"VC2!" + struct.pack("<I", n & 0xFFFFFFFF) + data + b"\0"


def params(values=None, extra="", name=' presetName="Corpus"'):
    values = values or dict(zip(IDS, VALUES))
    inner = "".join('<PARAM id="%s" value="%s"/>' % (i, v) for i, v in values.items())
    return "<PARAMETERS%s>%s%s</PARAMETERS>" % (name, inner, extra)


def point(freq="1000.0", gain="0.0", q="0.707"):
    return '<POINT freq="%s" gain="%s" q="%s"/>' % (freq, gain, q)


def filt(points, on="1", analog="1", ftype="0"):
    return '<FILTER on="%s" analog="%s" type="%s">%s</FILTER>' % (on, analog, ftype, "".join(points))


def paths(filters=None):
    if filters is None:
        filters = [filt([point("250.0", "3.0", "1.0"), point("2500.0", "-4.0", "2.0")])]
        filters += [filt([point("80.0", "0.0", "0.7")], ftype="1"), filt([point("8000.0", "0.0", "0.7")], ftype="2")]
        filters += [filt([point()], on="0") for _ in range(17)]
    return "<PATHS>%s</PATHS>" % "".join(filters)


MAPPINGS = '<MIDI_MAPPINGS><MAP cc="7" ch="1" param="mix"/><MAP cc="10" ch="16" param="morph"/></MIDI_MAPPINGS>'


def state(p=None, q=None, root="ZELKOR_STATE"):
    p = params(extra=MAPPINGS) if p is None else p
    q = paths() if q is None else q
    return HEADER + "<%s>%s%s</%s>" % (root, p, q, root)


def cases():
    valid = frame(state())
    text = state()
    rnd = random.Random(1)

    yield "valid_state", valid
    yield "valid_preset", frame(state(params(name="")))

    # Refused whole.
    yield "unreadable_empty", b""
    yield "unreadable_eight_bytes", valid[:8]
    yield "unreadable_other_magic", b"VC3!" + valid[4:]
    yield "unreadable_zero_length", frame(text, 0)
    yield "unreadable_negative_length", frame(text, 0xFFFFFFFF)
    yield "unreadable_length_cuts_text", frame(text, len(text) // 2)
    yield "unreadable_truncated_block", valid[: len(valid) // 3]
    yield "unreadable_not_xml", frame("Zelkor state, version 2")
    yield "unreadable_garbage", b"VC2!" + struct.pack("<I", 4000) + bytes(rnd.randrange(256) for _ in range(4000))
    yield "unreadable_doctype_entity_loop", frame('<!DOCTYPE r [<!ENTITY a "&&a;">]><ZELKOR_STATE x="&a;">'
                                                  + paths() + "</ZELKOR_STATE>")
    yield "unreadable_doctype_entity_growth", frame('<!DOCTYPE r [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>'
                                                    + "<ZELKOR_STATE>" + paths() + "</ZELKOR_STATE>")
    yield "unreadable_nesting_2000", frame("<ZELKOR_STATE>" + "<a>" * 2000 + "</a>" * 2000 + paths() + "</ZELKOR_STATE>")
    yield "unreadable_nesting_65", frame("<ZELKOR_STATE>" + paths() + "<a>" * 64 + "</a>" * 64 + "</ZELKOR_STATE>")
    yield "unreadable_nesting_in_attribute_quotes", frame("<ZELKOR_STATE>" + '<a x="&#x"/> y=">' * 500 + "</ZELKOR_STATE>")
    yield "unreadable_reference_hiding_markup", frame("<ZELKOR_STATE>&x<!-- ;" + paths() + " --></ZELKOR_STATE>")
    yield "unreadable_unterminated_comment", frame("<ZELKOR_STATE><!-- " + paths() + "</ZELKOR_STATE>")
    yield "unreadable_repeated_attribute", frame(text.replace('<PARAM id="morph" value="0.25"/>',
                                                             '<PARAM id="morph" value="0.25" value="7.0"/>'))
    yield "unreadable_space_after_bracket", frame("<ZELKOR_STATE>< PATHS></PATHS></ZELKOR_STATE>")

    # Read, hostile inside.
    yield "only_paths", frame(HEADER + "<ZELKOR_STATE>" + paths() + "</ZELKOR_STATE>")
    yield "only_parameters", frame(HEADER + "<ZELKOR_STATE>" + params() + "</ZELKOR_STATE>")
    yield "neither_part", frame(HEADER + "<ZELKOR_STATE><OTHER/></ZELKOR_STATE>")
    yield "other_root_name", frame(state(root="SOMETHING_ELSE"))
    yield "paths_before_parameters", frame(HEADER + "<ZELKOR_STATE>" + paths() + params() + "</ZELKOR_STATE>")
    yield "two_parameters_children", frame(HEADER + "<ZELKOR_STATE>" + params() + params({"mix": "1.0"}) + paths()
                                           + "</ZELKOR_STATE>")
    yield "huge_length_field", frame(text, 0x7FFFFFFF)
    yield "embedded_zero_byte", frame(text.encode("utf-8")[:200] + b"\0" + text.encode("utf-8")[200:])
    yield "pretty_printed", frame(text.replace("><", ">\r\n  <"))
    yield "comments_cdata_instructions", frame(text.replace("<PATHS>", "<!-- c --><PATHS><![CDATA[<a><a>]]><?pi x?>"))
    yield "single_quotes", frame(text.replace('"', "'"))
    yield "nesting_64", frame("<ZELKOR_STATE>" + paths() + "<a>" * 63 + "</a>" * 63 + "</ZELKOR_STATE>")

    nonfinite = dict(zip(IDS, ["nan", "inf", "-inf", "NaN", "1e39", "-1e39", "1e400", "nan", "-nan", "Infinity"]))
    yield "parameters_nan_and_inf", frame(state(params(nonfinite)))
    yield "parameters_text_values", frame(state(params(dict((i, "loud") for i in IDS))))
    yield "parameters_missing_one", frame(state(params(dict((i, v) for i, v in zip(IDS, VALUES) if i != "mix"))))
    yield "parameters_unknown_ids", frame(state(params(extra='<PARAM id="volume" value="3.0"/><PARAM value="1.0"/>'
                                                       '<PARAM id="" value="2"/><PARAM id="mix"/>')))
    yield "parameters_duplicate_ids", frame(state(params(extra='<PARAM id="mix" value="5.0"/><PARAM id="mix" value="nan"/>')))

    bad_maps = ['<MAP cc="128" ch="1" param="mix"/>', '<MAP cc="-1" ch="1" param="mix"/>',
                '<MAP cc="7" ch="0" param="mix"/>', '<MAP cc="7" ch="17" param="mix"/>',
                '<MAP cc="7" param="mix"/>', '<MAP/>', '<MAP cc="7" ch="1" param="volume"/>',
                '<MAP cc="-2147483648" ch="-2147483648" param="bypass"/>', '<MAP cc="99999999999" ch="4294967297" param="morph"/>',
                '<MAP cc="seven" ch="one" param=""/>', '<OTHER cc="1" ch="1" param="morph_source"/>',
                '<MAP cc="7" ch="1" param="mix"><MAP cc="1" ch="1" param="bypass"/></MAP>']
    yield "mappings_out_of_range", frame(state(params(extra="<MIDI_MAPPINGS>%s</MIDI_MAPPINGS>" % "".join(bad_maps))))
    yield "mappings_two_lists", frame(state(params(extra=MAPPINGS + MAPPINGS.replace('cc="7"', 'cc="9"'))))
    yield "mappings_500", frame(state(params(extra="<MIDI_MAPPINGS>%s</MIDI_MAPPINGS>" % "".join(
        '<MAP cc="%d" ch="%d" param="%s"/>' % (i % 130 - 1, i % 18, IDS[i % 10]) for i in range(500)))))

    yield "points_nan_and_inf", frame(state(q=paths([filt([point("nan", "inf", "-inf"), point("inf", "nan", "nan"),
                                                          point("-inf", "-inf", "inf")], ftype=str(t), analog=str(t % 2))
                                                     for t in range(20)])))
    yield "points_absurd_numbers", frame(state(q=paths([filt([point("1e300", "1e30", "1e30"), point("-1e300", "-1e30", "1e-30"),
                                                             point("0", "100000", "0"), point("1e-45", "3.4e38", "-5")],
                                                            ftype=str(t % 7), analog=str(t % 2)) for t in range(20)])))
    yield "points_stacked_gain", frame(state(q=paths([filt([point("1000.0", "48.0", "0.7")], analog=str(t % 2))
                                                      for t in range(20)])))
    yield "points_stacked_resonance", frame(state(q=paths([filt([point("1000.0", "0.0", "40.0")], ftype="3",
                                                                analog=str(t % 2)) for t in range(20)])))
    # Twenty analog bells that stay finite but lift the signal past 9e18 before the later
    # slots saturate it: beyond what the vector tanh may be given.
    yield "points_analog_gain_past_tanh_range", frame(state(q=paths([filt([point("1000.0", "36.0", "0.7")])
                                                                     for _ in range(20)])))
    yield "filters_30", frame(state(q=paths([filt([point(str(100 + i))]) for i in range(30)])))
    yield "filters_none", frame(state(q="<PATHS/>"))
    yield "filters_other_children", frame(state(q=paths([filt([point()]), "<OTHER/>", "text", filt([])] * 6)))
    yield "filters_odd_properties", frame(state(q=paths([
        '<FILTER on="maybe" analog="-2147483648" type="2147483648"/>', '<FILTER type="-2147483648"><POINT/></FILTER>',
        '<FILTER type="99"><POINT freq="abc" gain="" q="1,5"/><OTHER/></FILTER>', '<FILTER on="0"/>',
        '<FILTER type="1e9" on="yes"><POINT freq="5" gain="-200" q="0.00001"/></FILTER>'])))
    yield "path_500_points", frame(state(q=paths([filt([point(str(20 + i * 10), str(i % 49 - 24), str(0.1 + i % 180 / 10))
                                                         for i in range(500)])])))
    yield "preset_name_15k", frame(state(params(name=' presetName="%s"' % ("&amp;&#x1F600;\u00e9x" * 1000))))
    yield "preset_name_references", frame(state(params(name=' presetName="&#0;&#x110000;&#xFFFFFFFF;&#999999999999;&LT;&Quot;"')))
    yield "invalid_utf8", frame(text.encode("utf-8").replace(b"Corpus", b"C\xff\xfe\xc3(\xe2\x82\xf0\x9f\x92"))
    yield "invalid_utf8_lead_byte_before_end", frame(b"<ZELKOR_STATE>" + paths().encode() + b"\xf4\x8f", 32 + len(paths()))
    # Found by the fuzzer: invalid UTF-8 sent the framework's reader past the end of the text.
    yield "found_by_fuzzer_utf8_overread", base64.b64decode(
        "VkMyIS0AAAA8WlNUQVRFTEtPUl9TVEFURT68IFBB//////////////////////////////8xIiB0eXBlPSIwIj48UE9JTEtPUl9TVEFURT4A")
    yield "attribute_named_like_markup", frame(state(params(name=' presetName="&lt;PATHS&gt;" x="/>" y=">"')))

    # The framework's tree decodes a "base64:" attribute into a block of the size its value states.
    yield "unreadable_base64_negative_size", frame(state(params(name=' presetName="Corpus" base64:a="-1."')))
    yield "unreadable_base64_2gb", frame(state(q=paths([filt([point()]).replace("<POINT ", '<POINT base64:a="2147483647." ')])))
    yield "unreadable_base64_preset_name", frame(state(params(name=' base64:presetName="300000000."')))

    # The reader's duplicate check and the framework's tree once took over a minute for this.
    yield "unreadable_attributes_200000", frame(state(params(name="".join(' a%x=""' % i for i in range(200000)))))
    yield "attributes_256_besides_own_names", frame(state(params(name=' presetName="Corpus"'
                                                                 + "".join(' a%d="%d"' % (i, i) for i in range(256)))))
    yield "unreadable_attributes_257", frame(state(params(name="".join(' a%d="%d"' % (i, i) for i in range(257)))))

    # A reference past U+10FFFF reads as U+FFFD; the framework cut the next save short at it.
    yield "reference_beyond_unicode_in_name", frame(state(params(name=' presetName="keep&#x400000;lost part"')))
    yield "reference_beyond_unicode_in_value", frame(state(params(dict(zip(IDS, VALUES), mix="25&#x400000;9"))))

    # Each entry is saved whole ("cc", "ch", "param"): more than 4096 refuse the block.
    yield "mappings_4097_bare_entries", frame(state(params(extra="<MIDI_MAPPINGS>%s</MIDI_MAPPINGS>" % ("<MAP/>" * 4097))))

    # White space and comments after an instruction, then a tag: the framework reads it.
    yield "instruction_space_comment_then_tag", frame(text.replace("<PATHS>", "<?pi x?> <!-- c -->\n<PATHS>"))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "engine",
                                                               "state_corpus")
    os.makedirs(out, exist_ok=True)

    for name, data in cases():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
