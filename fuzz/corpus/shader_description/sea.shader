pshader=data/shaders/sea.psh
pshader_gl=data/shaders/sea.fsh
vshader=x.vsh
param time clock =0.5
param float4 tint =0.2,0.4,0.8,1
param random noise =0.5,1
param pointer mouse
param float2 wave=1,2
param float level = 3
param matrix skipped =1
