pshader=data/shaders/shimmer.psh
pshader_gl=data/shaders/shimmer.fsh
param time clock
param float4 tint =0.9,0.97,1.08,1
