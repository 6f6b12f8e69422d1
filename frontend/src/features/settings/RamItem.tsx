import { FormItem, Slider } from '@vkontakte/vkui';
import { shallowEqual, useController, useRootState } from '../../core/controller';
import { RAM_SLIDER, ramAdvice, ramLabel, sliderValue } from './ram';

function RamAdvisor() {
  const ctl = useController();
  const s = useRootState(
    (st) => ({ ramMb: st.settings.ramMb, systemRamMb: st.systemRamMb, recommendedRamMb: st.recommendedRamMb }),
    shallowEqual,
  );
  const advice = ramAdvice(s.ramMb, s.systemRamMb, s.recommendedRamMb);
  return (
    <div className="bm-ram-advisor">
      <div className="bm-ram-advisor__row">
        <span>{advice.text}</span>
        {advice.apply && (
          <button type="button" className="bm-ram-advisor__apply" onClick={() => ctl.settings.updateSettings({ ramMb: s.recommendedRamMb })}>
            Применить
          </button>
        )}
      </div>
      {advice.warnings.map((w) => (
        <div key={w} className="bm-ram-advisor__warn">
          {w}
        </div>
      ))}
    </div>
  );
}

export function RamItem() {
  const ctl = useController();
  const ramMb = useRootState((s) => s.settings.ramMb);
  const onChange = (value: number) => {
    const next = Math.round(value);
    if (next !== ctl.store.get().settings.ramMb) ctl.settings.updateSettings({ ramMb: next });
  };
  return (
    <FormItem top={ramLabel(ramMb)} bottom={<RamAdvisor />}>
      <Slider
        min={RAM_SLIDER.min}
        max={RAM_SLIDER.max}
        step={RAM_SLIDER.step}
        value={sliderValue(ramMb)}
        onChange={onChange}
        aria-label="Выделено ОЗУ"
        getAriaValueText={(v) => `${v} МБ`}
      />
    </FormItem>
  );
}
