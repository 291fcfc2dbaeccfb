"""Tiny deterministic ONNX models with the names, types and shapes of the speech package's
speaker-embedding and streaming Sortformer models, so that tests can compute the outputs.

wespeaker-tiny.onnx: "waveform" [3, 160000] and "mask" [3, d] (float) give "embedding"
[3, 256]: values 0-127 are waveform samples at WAVE_INDEX, values 128-255 mask values at
MASK_INDEX (d must exceed the largest, 579), so a test sees exactly what was fed.

sortformer-tiny.onnx: the shapes of the standard preset (112 mel frames of 128 bins, cache
188 x 512, FIFO 40 x 512, 4 speakers). Each 8-frame group of the chunk becomes one
embedding whose 512 values all equal the loudest band of the group's quietest frame (so the
zero padding after a partial group does not count as sound); the probabilities cover the given cache frames, FIFO
frames and the 14 chunk frames: slot 0 is sigmoid(first value + SPEECH_BIAS), slots 1-3 are
sigmoid(-20). The valid embedding count is
(chunk_lengths + 7) / 8. Outputs carry the plain names; sortformer-tiny-out.onnx carries
the "_out" names and gives the embeddings as float16 only. sortformer-tiny-short.onnx gives
one frame of probabilities too few.

nemotron-tiny.onnx: the single graph of the Nemotron 3 "low" preset (104 mel frames of 128
bins, cache and FIFO 264 x 512, 8 speakers, packed length 541). Encoder frame j of the chunk
becomes an embedding whose 512 values all equal e_j, the loudest band of the quietest of its
8 log-mel frames. The packed sequence is the given cache frames, the given FIFO frames, the
13 chunk frames, then zeros up to 541 frames; with x the first value of a packed frame,
"speaker_preds" slot s is sigmoid(x + NEMOTRON_BIAS[s]) and "speaker_preds_10ms" sub-frame u
of it is sigmoid(x + NEMOTRON_BIAS[s] + NEMOTRON_STEP * u). nemotron-tiny-short.onnx gives
only 4 frames of "speaker_preds".

sortformer-tiny-voices.onnx: the shapes of sortformer-tiny.onnx, telling two voices apart by a
40 Hz pilot tone that the tests mix under the second voice (below what speech recognizers
hear). Each 8-frame group's embedding holds s, the mean of its frames' loudest bands, then
p, the lowest value of mel band 1 (around 23 Hz) in its frames, 511 times. Slot 0 is
sigmoid(VOICE_GAIN * min(s - VOICE_SPEECH, VOICE_PILOT - p)) (speech without the tone), slot 1
sigmoid(VOICE_GAIN * (p - VOICE_PILOT)) (the toned voice), slots 2-3 sigmoid(-20).

nemotron-tiny-split.onnx: the split graph of the "fast32-split" variant (packed length 340):
"packed" [1, 340, 512], "attn_bias" [1, 1, 1, 340] and "output_mask" [1, 340, 1]. With x the
first value and b the attention bias of a packed frame, slot s is sigmoid(x + b +
NEMOTRON_BIAS[s]) times the mask, and sub-frame u adds NEMOTRON_STEP * u to the logit.
"""
import numpy as np
import onnx
from onnx import TensorProto, helper

OUTPUTS = ["wespeaker-tiny.onnx", "sortformer-tiny.onnx", "sortformer-tiny-out.onnx",
           "sortformer-tiny-short.onnx", "sortformer-tiny-voices.onnx", "nemotron-tiny.onnx", "nemotron-tiny-short.onnx",
           "nemotron-tiny-split.onnx"]

WAVE_INDEX = [k * 1250 + k % 7 for k in range(128)]
MASK_INDEX = [(k * 589) // 129 for k in range(128)]
SPEECH_BIAS = 8.0
NEMOTRON_BIAS = [12.0 - 3.0 * s for s in range(8)]
NEMOTRON_STEP = 0.25
VOICE_SPEECH = -12.0
VOICE_PILOT = -6.5
VOICE_GAIN = 4.0


def save(graph, folder, name, metadata=None):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    model.ir_version = 8
    for key, value in (metadata or {}).items():
        entry = model.metadata_props.add()
        entry.key, entry.value = key, value
    onnx.checker.check_model(model)
    onnx.save(model, str(folder / name))


def wespeaker(folder):
    nodes = [
        helper.make_node("Gather", ["waveform", "wave_index"], ["w"], axis=1),
        helper.make_node("Gather", ["mask", "mask_index"], ["m"], axis=1),
        helper.make_node("Concat", ["w", "m"], ["embedding"], axis=1),
    ]
    inits = [
        helper.make_tensor("wave_index", TensorProto.INT64, [128], WAVE_INDEX),
        helper.make_tensor("mask_index", TensorProto.INT64, [128], MASK_INDEX),
    ]
    graph = helper.make_graph(
        nodes, "wespeaker_tiny",
        [helper.make_tensor_value_info("waveform", TensorProto.FLOAT, [3, 160000]),
         helper.make_tensor_value_info("mask", TensorProto.FLOAT, [3, "d"])],
        [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, [3, 256])], inits)
    save(graph, folder, "wespeaker-tiny.onnx")


def sortformer(folder, name, suffix, half_embeddings, short, voices=False):
    i64 = lambda n, v: helper.make_tensor(n, TensorProto.INT64, [len(v)], v)
    preds_name = "speaker_preds" + suffix
    embs_name = "chunk_pre_encoder_embs" + suffix
    lengths_name = "chunk_pre_encoder_lengths" + suffix
    nodes = [
        # [1, 112, 128] -> [1, 14, 8, 128] -> loudest band of each frame -> quietest frame of
        # the group -> [1, 14, 1] -> [1, 14, 512]
        helper.make_node("Reshape", ["chunk", "group_shape"], ["grouped"]),
        helper.make_node("ReduceMax", ["grouped"], ["loudest"], axes=[3], keepdims=0),
        helper.make_node("ReduceMean" if voices else "ReduceMin", ["loudest"], ["mean"], axes=[2],
                         keepdims=1),
    ]
    if voices:
        nodes += [
            helper.make_node("Slice", ["grouped", "one", "two", "last_axis_4"], ["band"]),
            helper.make_node("ReduceMin", ["band"], ["pilot4"], axes=[2], keepdims=0),
            helper.make_node("Expand", ["pilot4", "rest_shape"], ["pilots"]),
            helper.make_node("Concat", ["mean", "pilots"], ["embs"], axis=2),
        ]
    else:
        nodes.append(helper.make_node("Expand", ["mean", "emb_shape"], ["embs"]))
    nodes += [
        # The valid cache and FIFO frames, then every chunk frame.
        helper.make_node("Cast", ["spkcache_lengths"], ["w64"], to=TensorProto.INT64),
        helper.make_node("Cast", ["fifo_lengths"], ["b64"], to=TensorProto.INT64),
        helper.make_node("Slice", ["spkcache", "zero", "w64", "one"], ["cache_valid"]),
        helper.make_node("Slice", ["fifo", "zero", "b64", "one"], ["fifo_valid"]),
        helper.make_node("Concat", ["cache_valid", "fifo_valid", "embs"], ["frames"], axis=1),
        helper.make_node("Slice", ["frames", "zero", "one", "last_axis"], ["first_value"]),
        helper.make_node("Mul", ["first_value", "zero_f"], ["zeros"]),
        helper.make_node("Add", ["zeros", "silent"], ["silent_logit"]),
    ]
    if voices:
        nodes += [
            helper.make_node("Slice", ["frames", "one", "two", "last_axis"], ["pilot"]),
            helper.make_node("Sub", ["first_value", "speech"], ["heard"]),
            helper.make_node("Sub", ["pilot_level", "pilot"], ["untoned"]),
            helper.make_node("Min", ["heard", "untoned"], ["plain"]),
            helper.make_node("Mul", ["plain", "gain"], ["plain_logit"]),
            helper.make_node("Sub", ["pilot", "pilot_level"], ["toned"]),
            helper.make_node("Mul", ["toned", "gain"], ["toned_logit"]),
            helper.make_node("Concat", ["plain_logit", "toned_logit", "silent_logit",
                                        "silent_logit"], ["logits"], axis=2),
        ]
    else:
        nodes += [
            helper.make_node("Add", ["first_value", "bias"], ["biased"]),
            helper.make_node("Concat", ["biased", "silent_logit", "silent_logit",
                                        "silent_logit"], ["logits"], axis=2),
        ]
    nodes += [
        helper.make_node("Sigmoid", ["logits"], ["all_preds"]),
        helper.make_node("Add", ["chunk_lengths", "seven"], ["rounded"]),
        helper.make_node("Div", ["rounded", "eight"], [lengths_name]),
    ]
    if short:
        nodes.append(helper.make_node("Slice", ["all_preds", "zero", "minus_one", "one"],
                                      [preds_name]))
    else:
        nodes.append(helper.make_node("Identity", ["all_preds"], [preds_name]))
    if half_embeddings:
        nodes.append(helper.make_node("Cast", ["embs"], [embs_name], to=TensorProto.FLOAT16))
    else:
        nodes.append(helper.make_node("Identity", ["embs"], [embs_name]))
    inits = [
        i64("group_shape", [1, 14, 8, 128]), i64("emb_shape", [1, 14, 512]),
        i64("zero", [0]), i64("one", [1]), i64("last_axis", [2]), i64("minus_one", [-1]),
        helper.make_tensor("bias", TensorProto.FLOAT, [], [SPEECH_BIAS]),
        helper.make_tensor("zero_f", TensorProto.FLOAT, [], [0.0]),
        helper.make_tensor("silent", TensorProto.FLOAT, [], [-20.0]),
        helper.make_tensor("speech", TensorProto.FLOAT, [], [VOICE_SPEECH]),
        helper.make_tensor("pilot_level", TensorProto.FLOAT, [], [VOICE_PILOT]),
        helper.make_tensor("gain", TensorProto.FLOAT, [], [VOICE_GAIN]),
        i64("two", [2]), i64("last_axis_4", [3]), i64("rest_shape", [1, 14, 511]),
        helper.make_tensor("seven", TensorProto.INT32, [], [7]),
        helper.make_tensor("eight", TensorProto.INT32, [], [8]),
    ]
    f = TensorProto.FLOAT
    graph = helper.make_graph(
        nodes, "sortformer_tiny",
        [helper.make_tensor_value_info("chunk", f, [1, 112, 128]),
         helper.make_tensor_value_info("chunk_lengths", TensorProto.INT32, [1]),
         helper.make_tensor_value_info("spkcache", f, [1, 188, 512]),
         helper.make_tensor_value_info("spkcache_lengths", TensorProto.INT32, [1]),
         helper.make_tensor_value_info("fifo", f, [1, 40, 512]),
         helper.make_tensor_value_info("fifo_lengths", TensorProto.INT32, [1])],
        [helper.make_tensor_value_info(preds_name, f, [1, "frames", 4]),
         helper.make_tensor_value_info(embs_name,
                                       TensorProto.FLOAT16 if half_embeddings else f,
                                       [1, 14, 512]),
         helper.make_tensor_value_info(lengths_name, TensorProto.INT32, [1])], inits)
    metadata = {"chunk_len": "6", "chunk_left_context": "1", "chunk_right_context": "7",
                "fifo_len": "40", "spkcache_len": "188"}
    save(graph, folder, name, metadata)


def nemotron(folder, name, short):
    i64 = lambda n, v: helper.make_tensor(n, TensorProto.INT64, [len(v)], v)
    chunk, frames, cache, fifo, dims, speakers, packed, up = 13, 104, 264, 264, 512, 8, 541, 8
    nodes = [
        # [1, 104, 128] -> [1, 13, 8, 128] -> loudest band -> quietest frame -> [1, 13, 512]
        helper.make_node("Reshape", ["chunk", "group_shape"], ["grouped"]),
        helper.make_node("ReduceMax", ["grouped"], ["loudest"], axes=[3], keepdims=0),
        helper.make_node("ReduceMin", ["loudest"], ["quietest"], axes=[2], keepdims=1),
        helper.make_node("Expand", ["quietest", "emb_shape"], ["chunk_pre_encode_embs"]),
        helper.make_node("ConstantOfShape", ["padding_shape"], ["padding"],
                         value=helper.make_tensor("z", TensorProto.FLOAT, [1], [0.0])),
        helper.make_node("Cast", ["spkcache_lengths"], ["c64"], to=TensorProto.INT64),
        helper.make_node("Cast", ["fifo_lengths"], ["f64"], to=TensorProto.INT64),
        helper.make_node("Slice", ["spkcache", "zero", "c64", "one"], ["cache_valid"]),
        helper.make_node("Slice", ["fifo", "zero", "f64", "one"], ["fifo_valid"]),
        helper.make_node("Concat", ["cache_valid", "fifo_valid", "chunk_pre_encode_embs",
                                    "padding"], ["joined"], axis=1),
        helper.make_node("Slice", ["joined", "zero", "packed_len", "one"], ["packed"]),
        helper.make_node("Slice", ["packed", "zero", "one", "last_axis"], ["first_value"]),
        helper.make_node("Add", ["first_value", "bias"], ["logits"]),
        helper.make_node("Sigmoid", ["logits"], ["all_preds"]),
        helper.make_node("Reshape", ["logits", "wide_shape"], ["wide"]),
        helper.make_node("Add", ["wide", "steps"], ["fine_logits"]),
        helper.make_node("Sigmoid", ["fine_logits"], ["fine"]),
        helper.make_node("Reshape", ["fine", "fine_shape"], ["speaker_preds_10ms"]),
    ]
    if short:
        nodes.append(helper.make_node("Slice", ["all_preds", "zero", "four", "one"],
                                      ["speaker_preds"]))
    else:
        nodes.append(helper.make_node("Identity", ["all_preds"], ["speaker_preds"]))
    inits = [
        i64("group_shape", [1, chunk, 8, 128]), i64("emb_shape", [1, chunk, dims]),
        i64("zero", [0]), i64("one", [1]), i64("four", [4]), i64("last_axis", [2]),
        i64("packed_len", [packed]), i64("wide_shape", [1, packed, 1, speakers]),
        i64("fine_shape", [1, packed * up, speakers]),
        i64("padding_shape", [1, packed, dims]),
        helper.make_tensor("bias", TensorProto.FLOAT, [speakers], NEMOTRON_BIAS),
        helper.make_tensor("steps", TensorProto.FLOAT, [1, 1, up, 1],
                           [NEMOTRON_STEP * u for u in range(up)]),
    ]
    f = TensorProto.FLOAT
    graph = helper.make_graph(
        nodes, "nemotron_tiny",
        [helper.make_tensor_value_info("chunk", f, [1, frames, 128]),
         helper.make_tensor_value_info("chunk_lengths", TensorProto.INT32, [1]),
         helper.make_tensor_value_info("spkcache", f, [1, cache, dims]),
         helper.make_tensor_value_info("spkcache_lengths", TensorProto.INT32, [1]),
         helper.make_tensor_value_info("fifo", f, [1, fifo, dims]),
         helper.make_tensor_value_info("fifo_lengths", TensorProto.INT32, [1])],
        [helper.make_tensor_value_info("speaker_preds", f, [1, "frames", speakers]),
         helper.make_tensor_value_info("speaker_preds_10ms", f, [1, packed * up, speakers]),
         helper.make_tensor_value_info("chunk_pre_encode_embs", f, [1, chunk, dims])], inits)
    save(graph, folder, name)


def nemotron_split(folder, name):
    i64 = lambda n, v: helper.make_tensor(n, TensorProto.INT64, [len(v)], v)
    packed, dims, speakers, up = 340, 512, 8, 8
    nodes = [
        helper.make_node("Slice", ["packed", "zero", "one", "last_axis"], ["first_value"]),
        helper.make_node("Reshape", ["attn_bias", "column"], ["bias_column"]),
        helper.make_node("Reshape", ["output_mask", "column"], ["mask_column"]),
        helper.make_node("Add", ["first_value", "bias_column"], ["biased"]),
        helper.make_node("Add", ["biased", "bias"], ["logits"]),
        helper.make_node("Sigmoid", ["logits"], ["all_preds"]),
        helper.make_node("Mul", ["all_preds", "mask_column"], ["speaker_preds"]),
        helper.make_node("Reshape", ["logits", "wide_shape"], ["wide"]),
        helper.make_node("Add", ["wide", "steps"], ["fine_logits"]),
        helper.make_node("Sigmoid", ["fine_logits"], ["fine"]),
        helper.make_node("Reshape", ["mask_column", "wide_mask_shape"], ["wide_mask"]),
        helper.make_node("Mul", ["fine", "wide_mask"], ["fine_masked"]),
        helper.make_node("Reshape", ["fine_masked", "fine_shape"], ["speaker_preds_10ms"]),
    ]
    inits = [
        i64("zero", [0]), i64("one", [1]), i64("last_axis", [2]),
        i64("column", [1, packed, 1]), i64("wide_shape", [1, packed, 1, speakers]),
        i64("wide_mask_shape", [1, packed, 1, 1]), i64("fine_shape", [1, packed * up, speakers]),
        helper.make_tensor("bias", TensorProto.FLOAT, [speakers], NEMOTRON_BIAS),
        helper.make_tensor("steps", TensorProto.FLOAT, [1, 1, up, 1],
                           [NEMOTRON_STEP * u for u in range(up)]),
    ]
    f = TensorProto.FLOAT
    graph = helper.make_graph(
        nodes, "nemotron_tiny_split",
        [helper.make_tensor_value_info("packed", f, [1, packed, dims]),
         helper.make_tensor_value_info("attn_bias", f, [1, 1, 1, packed]),
         helper.make_tensor_value_info("output_mask", f, [1, packed, 1])],
        [helper.make_tensor_value_info("speaker_preds", f, [1, packed, speakers]),
         helper.make_tensor_value_info("speaker_preds_10ms", f, [1, packed * up, speakers])],
        inits)
    save(graph, folder, name)


def write(folder):
    wespeaker(folder)
    sortformer(folder, "sortformer-tiny.onnx", "", False, False)
    sortformer(folder, "sortformer-tiny-out.onnx", "_out", True, False)
    sortformer(folder, "sortformer-tiny-short.onnx", "", False, True)
    sortformer(folder, "sortformer-tiny-voices.onnx", "", False, False, voices=True)
    nemotron(folder, "nemotron-tiny.onnx", False)
    nemotron(folder, "nemotron-tiny-short.onnx", True)
    nemotron_split(folder, "nemotron-tiny-split.onnx")
