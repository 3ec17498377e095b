ardour {
	["type"]    = "dsp",
	name        = "Zelkor Test Tone",
	category    = "Utility",
	license     = "GPLv3",
	author      = "Zelkor tests",
	description = [[A sine on every channel, locked to the timeline while the transport rolls, silence otherwise.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params ()
	return {
		{ ["type"] = "input", name = "Frequency", min = 20, max = 20000, default = 10000, unit = "Hz" },
		{ ["type"] = "input", name = "Level", min = -60, max = 0, default = -12, unit = "dB" },
	}
end

local rate = 48000

function dsp_init (sampleRate)
	rate = sampleRate
end

-- Silence while stopped, so that every export starts from the same plug-in state.
function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local ctrl = CtrlPorts:array ()
	local w = 2 * math.pi * ctrl[1] / rate
	local a = 10 ^ (ctrl[2] / 20)
	local start = Session:transport_sample ()

	for c = 1, #outs do
		local b = outs[c]:array ()
		for s = 1, n_samples do
			b[s] = rolling and a * math.sin (w * (start + s - 1)) or 0
		end
	end
end
