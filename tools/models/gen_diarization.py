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
"""
import numpy as np
import onnx
from onnx import TensorProto, helper

OUTPUTS = ["wespeaker-tiny.onnx", "sortformer-tiny.onnx", "sortformer-tiny-out.onnx",
           "sortformer-tiny-short.onnx"]

WAVE_INDEX = [k * 1250 + k % 7 for k in range(128)]
MASK_INDEX = [(k * 589) // 129 for k in range(128)]
SPEECH_BIAS = 8.0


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


def sortformer(folder, name, suffix, half_embeddings, short):
    i64 = lambda n, v: helper.make_tensor(n, TensorProto.INT64, [len(v)], v)
    preds_name = "speaker_preds" + suffix
    embs_name = "chunk_pre_encoder_embs" + suffix
    lengths_name = "chunk_pre_encoder_lengths" + suffix
    nodes = [
        # [1, 112, 128] -> [1, 14, 8, 128] -> loudest band of each frame -> quietest frame of
        # the group -> [1, 14, 1] -> [1, 14, 512]
        helper.make_node("Reshape", ["chunk", "group_shape"], ["grouped"]),
        helper.make_node("ReduceMax", ["grouped"], ["loudest"], axes=[3], keepdims=0),
        helper.make_node("ReduceMin", ["loudest"], ["mean"], axes=[2], keepdims=1),
        helper.make_node("Expand", ["mean", "emb_shape"], ["embs"]),
        # The valid cache and FIFO frames, then every chunk frame.
        helper.make_node("Cast", ["spkcache_lengths"], ["w64"], to=TensorProto.INT64),
        helper.make_node("Cast", ["fifo_lengths"], ["b64"], to=TensorProto.INT64),
        helper.make_node("Slice", ["spkcache", "zero", "w64", "one"], ["cache_valid"]),
        helper.make_node("Slice", ["fifo", "zero", "b64", "one"], ["fifo_valid"]),
        helper.make_node("Concat", ["cache_valid", "fifo_valid", "embs"], ["frames"], axis=1),
        helper.make_node("Slice", ["frames", "zero", "one", "last_axis"], ["first_value"]),
        helper.make_node("Add", ["first_value", "bias"], ["biased"]),
        helper.make_node("Mul", ["first_value", "zero_f"], ["zeros"]),
        helper.make_node("Add", ["zeros", "silent"], ["silent_logit"]),
        helper.make_node("Concat", ["biased", "silent_logit", "silent_logit", "silent_logit"],
                         ["logits"], axis=2),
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


def write(folder):
    wespeaker(folder)
    sortformer(folder, "sortformer-tiny.onnx", "", False, False)
    sortformer(folder, "sortformer-tiny-out.onnx", "_out", True, False)
    sortformer(folder, "sortformer-tiny-short.onnx", "", False, True)
